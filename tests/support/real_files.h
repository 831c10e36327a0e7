// Files unpacked from Debian packages by scripts/fetch-real-files.sh (listed in
// tests/data/real-packages.txt), for the tests that read real, current binaries.
#pragma once

#include <string>

namespace tarsel::test {

// The path of `path` inside the unpacked package `package`, or "" when that package was not
// fetched (no network, or the script was not run). A test that gets "" skips, saying why:
//   std::string f = RealPackageFile("shim-signed", "usr/lib/shim/shimx64.efi.signed");
//   if (f.empty()) GTEST_SKIP() << RealPackageMissing("shim-signed");
std::string RealPackageFile(const std::string& package, const std::string& path);

// The folder the package `package` was unpacked into (an npm package as "npm/NAME"), or ""
// when it was not fetched.
std::string RealPackageDirectory(const std::string& package);

// The skip reason for a package that was not fetched.
std::string RealPackageMissing(const std::string& package);

}  // namespace tarsel::test
