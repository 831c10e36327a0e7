# LLVM's Microsoft demangler (the static library LLVMDemangle), found through LLVM's own CMake
# package. The choice, first match wins:
#   1. the LLVM_DIR (or LLVM_ROOT) the user gives: -DLLVM_DIR=/usr/lib/llvm-19/lib/cmake/llvm;
#   2. LLVM ${TARSEL_LLVM_VERSION}, the version scripts/setup.sh installs, when it is there;
#   3. the newest LLVM installed (Debian's /usr/lib/llvm-N, or the system's own package).
# Sets LLVM_INCLUDE_DIRS and LLVM_PACKAGE_VERSION, and defines the imported target
# LLVMDemangle. The names it prints are the same with LLVM 14, 15 and 19 but for one case
# (see the README): LLVM 19 undecorates the arguments of C++17 `template <auto>` parameters
# ($M), which 14 and 15 cannot read, so such names print as stored.

set(TARSEL_LLVM_VERSION 15 CACHE STRING "The LLVM major version to prefer when several are installed")

# Debian and Ubuntu install each version under /usr/lib/llvm-N; newest first after the
# preferred one. Other systems keep a single LLVM where find_package looks by default.
file(GLOB _tarsel_llvm_prefixes LIST_DIRECTORIES true /usr/lib/llvm-*)
list(SORT _tarsel_llvm_prefixes COMPARE NATURAL ORDER DESCENDING)
set(_tarsel_llvm_preferred /usr/lib/llvm-${TARSEL_LLVM_VERSION})
if(_tarsel_llvm_preferred IN_LIST _tarsel_llvm_prefixes)
  list(REMOVE_ITEM _tarsel_llvm_prefixes ${_tarsel_llvm_preferred})
  list(PREPEND _tarsel_llvm_prefixes ${_tarsel_llvm_preferred})
endif()
# The same order among /usr/lib/cmake/llvm-N links and the like.
set(CMAKE_FIND_PACKAGE_SORT_ORDER NATURAL)
set(CMAKE_FIND_PACKAGE_SORT_DIRECTION DEC)

# LLVM's package configuration probes its optional dependencies with the C compiler.
enable_language(C)
find_package(LLVM CONFIG REQUIRED HINTS ${_tarsel_llvm_prefixes})

if(NOT TARGET LLVMDemangle)
  message(FATAL_ERROR "The LLVM package in ${LLVM_DIR} has no LLVMDemangle library")
endif()
message(STATUS "LLVM ${LLVM_PACKAGE_VERSION} demangler from ${LLVM_DIR}")
