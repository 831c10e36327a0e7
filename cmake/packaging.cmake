# Installation of the man page and the JSON Schema of --json, and the Debian package
# (cpack -G DEB).
#
#   cmake --install build --prefix /opt/tarsel   # bin/tarsel, share/man/man1/tarsel.1.gz,
#                                                 # share/tarsel/tarsel-report.schema.json
#   (cd build && cpack -G DEB)                    # tarsel_<version>_amd64.deb
#
# Included from CMakeLists.txt after GNUInstallDirs, whose CMAKE_INSTALL_* folders it uses.

# The man page is installed compressed, as Debian packages carry them. gzip -n leaves the
# name and time out of the header, so the same page always gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(TARSEL_MAN_SOURCE ${PROJECT_SOURCE_DIR}/doc/tarsel.1)
set(TARSEL_MAN_PAGE ${PROJECT_BINARY_DIR}/man/tarsel.1.gz)
add_custom_command(
  OUTPUT ${TARSEL_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${TARSEL_MAN_SOURCE} ${PROJECT_BINARY_DIR}/man/tarsel.1
  COMMAND ${GZIP_PROGRAM} -9 -n -f ${PROJECT_BINARY_DIR}/man/tarsel.1
  DEPENDS ${TARSEL_MAN_SOURCE}
  COMMENT "Compressing the man page"
  VERBATIM)
add_custom_target(tarsel_man ALL DEPENDS ${TARSEL_MAN_PAGE})
install(FILES ${TARSEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The JSON Schema of the --json documents, as it is in the source tree (the man page names
# its installed place).
install(FILES ${PROJECT_SOURCE_DIR}/doc/tarsel-report.schema.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarsel)

# The Debian package. The demangler libraries are linked statically and OpenSSL's
# libcrypto.a into the module tarsel-crypto.so (under LIBDIR/tarsel, loaded on first use),
# so the binary and the module need only the C and C++ run-time libraries; dpkg-shlibdeps
# (from dpkg-dev) reads them off both and writes the Depends field. A build that loads the
# system's libcrypto.so.3 instead (TARSEL_SYSTEM_LIBCRYPTO) names libssl3 itself, since no
# binary links it.
set(TARSEL_PACKAGE_MAINTAINER "TARSEL developers <tarsel@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarsel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "report of the structure of PE/COFF images, objects and libraries")
# The summary above is the first line of the Description field; this is the paragraph
# under it (lines under 80 columns, as Debian wants them).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "tarsel prints a human-readable report of the inner structure of PE/COFF
files: PE32 and PE32+ images and DLLs, COFF object files, COFF archives
(static and import libraries), separate debug files and ROM images. The
report covers headers, sections, imports, exports, resources, debug
information, symbols, relocations and hex dumps, in one fixed text format
that suits scripts and comparisons, or as JSON Lines (--json) described by
a JSON Schema installed in /usr/share/tarsel. Every read is checked against the file,
so damaged or hostile files cannot crash it or send escape sequences to the
terminal.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARSEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARSEL_SYSTEM_LIBCRYPTO)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 (>= 3.0.0)")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
