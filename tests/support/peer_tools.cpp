/*
 * Locates outside programs that tests compare against by probing the file system at run time, and
 * rewrites the times they print into one fixed form. A shared search tries candidate names in
 * order and yields either a path or a skip reason. The per-program accessors run that search once,
 * on first use, and then hand out a reference to the cached result, so a PATH changed later is not
 * noticed.
 */
#include "support/peer_tools.h"

#include <cstdio>
#include <sstream>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tarsel::test {
namespace {

bool Executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

std::string OnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr && *path != '\0' ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        size_t colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // An empty PATH element, which a shell takes as the current directory, is skipped.
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + std::string(name);
        if (Executable(candidate)) return candidate;
    }
    return "";
}

}  // namespace

Peer FindPeer(std::initializer_list<const char*> names, const char* package) {
    Peer peer;
    std::string tried;
    for (const char* name : names) {
        // An absolute name only has to be readable, so a data file qualifies, while a bare name
        // must be executable.
        std::string found =
            name[0] == '/' ? (access(name, R_OK) == 0 ? name : "") : OnPath(name);
        if (!found.empty()) {
            peer.path = found;
            return peer;
        }
        tried += tried.empty() ? name : std::string(", ") + name;
    }
    peer.missing = "none of " + tried + " is installed (Debian: " + package + ")";
    return peer;
}

const Peer& Readobj() {
    static const Peer peer = FindPeer(
        {"llvm-readobj-15", "llvm-readobj-19", "llvm-readobj-14", "llvm-readobj"}, "llvm-15");
    return peer;
}

const Peer& LlvmAr() {
    static const Peer peer =
        FindPeer({"llvm-ar-15", "llvm-ar-19", "llvm-ar-14", "llvm-ar"}, "llvm-15");
    return peer;
}

const Peer& PythonPefile() {
    // The first python3 on PATH may be another installation than the system's, whose
    // python3-pefile the set-up installs.
    static const Peer peer = [] {
        for (const char* python : {"python3", "/usr/bin/python3"}) {
            Peer p = FindPeer({python}, "python3");
            if (p.path.empty()) continue;
            // The path in single quotes, each quote in it closed, escaped and reopened.
            std::string quoted = "'";
            for (char c : p.path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
            // The exit status is zero only when the import works; otherwise the loop moves on to
            // the next interpreter.
            if (std::system((quoted + " -c 'import pefile' >/dev/null 2>&1").c_str()) == 0) {
                return p;
            }
        }
        return Peer{"", "no python3 with the pefile module is installed (Debian: python3-pefile)"};
    }();
    return peer;
}

std::string PeerTime(const std::string& t) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::istringstream in(t);
    std::string month, time, zone;
    int day = 0, year = 0;
    in >> month >> day >> time >> year >> zone;
    int m = 0;
    while (m < 12 && month != kMonths[m]) ++m;
    // After one failed extraction the later ones store nothing in zone, so a short or misshapen
    // time ends here just like an unknown month.
    if (m == 12 || zone != "GMT") return "unreadable: " + t;
    char text[32];
    // For "Aug 18 17:32:39 2022 GMT" m is 7, hence the + 1 that gives "2022-08-18 17:32:39".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %s", year, m + 1, day, time.c_str());
    return text;
}

}  // namespace tarsel::test
