// Peer programs and system files that the cross-checks compare against, found by what is
// installed. A test that gets an empty path skips with the reason:
//   const Peer& readobj = Readobj();
//   if (readobj.path.empty()) GTEST_SKIP() << readobj.missing;
#pragma once

#include <initializer_list>
#include <string>

namespace tarsel::test {

struct Peer {
    std::string path;     // the program or file, or "" when none is installed
    std::string missing;  // the skip reason when path is ""
};

// The first of `names` that is an executable on PATH, or a file `name` that exists when it
// is an absolute path; `package` names the Debian package(s) that provide it.
Peer FindPeer(std::initializer_list<const char*> names, const char* package);

// llvm-readobj and llvm-ar of any LLVM version the build supports: the set-up's version
// first, then the newer and older ones, then the unversioned name.
const Peer& Readobj();
const Peer& LlvmAr();

// A python3 that has the pefile module.
const Peer& PythonPefile();

// A time as OpenSSL prints it for a peer ("Aug 18 17:32:39 2022 GMT") in the report's form
// ("2022-08-18 17:32:39"); "unreadable: ..." when it is not one.
std::string PeerTime(const std::string& t);

}  // namespace tarsel::test
