/*
 * Maps a package name and a relative path to a location under the unpacking directory, returning
 * an empty string when the package or the file is absent.
 */
#include "support/real_files.h"

#include <sys/stat.h>

#include <cstdlib>

namespace tarsel::test {

namespace {

std::string RealDirectory() {
    const char* configured = std::getenv("TARSEL_REAL_DIR");
    if (configured != nullptr && *configured != '\0') return configured;
    return std::string(TARSEL_SOURCE_DIR) + "/build-real";
}

}  // namespace

std::string RealPackageFile(const std::string& package, const std::string& path) {
    const std::string root = RealDirectory() + "/" + package;
    struct stat st {};
    // Without its .unpacked marker a package counts as not fetched, even if some of its files
    // exist.
    if (stat((root + "/.unpacked").c_str(), &st) != 0) return "";
    const std::string file = root + "/" + path;
    // stat follows symbolic links, so a link to a regular file passes, but a directory does not.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return file;
}

std::string RealPackageDirectory(const std::string& package) {
    const std::string root = RealDirectory() + "/" + package;
    struct stat st {};
    return stat((root + "/.unpacked").c_str(), &st) == 0 ? root : "";
}

std::string RealPackageMissing(const std::string& package) {
    return "Debian package " + package +
           " was not fetched or lacks the file (scripts/fetch-real-files.sh)";
}

}  // namespace tarsel::test
