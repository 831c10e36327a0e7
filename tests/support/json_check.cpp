// Runs the strict JSON checker over text written to a temporary file.
#include "support/json_check.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/golden.h"

namespace tarsel::test {

// Builds a shell command for the Python checker and returns whatever it prints, errors included,
// as the list of problems; text held in memory takes the same route through a temporary file.
std::string JsonFileProblems(const std::string& path, const std::string& schema) {
    std::string command = std::string("/usr/bin/python3 '") + TARSEL_SOURCE_DIR +
                          "/tests/support/json_check.py' '" + path + "'";
    if (!schema.empty()) command += std::string(" '") + TARSEL_SOURCE_DIR + "/" + schema + "'";
    int status = 0;
    std::string problems = CommandOutput(command + " 2>&1", &status);
    // Callers take an empty string as success, so a checker that fails silently must still yield a
    // message.
    if (status != 0 && problems.empty()) problems = "the checker failed";
    return problems;
}

std::string JsonProblems(const std::string& jsonLines, const std::string& schema) {
    char path[] = "/tmp/tarsel-json-XXXXXX";
    int fd = ::mkstemp(path);
    if (fd < 0) return "cannot make a temporary file";
    ::close(fd);
    {
        // The inner scope closes the stream, flushing the text to disk before the checker opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out << jsonLines;
    }
    std::string problems = JsonFileProblems(path, schema);
    ::unlink(path);
    return problems;
}

}  // namespace tarsel::test
