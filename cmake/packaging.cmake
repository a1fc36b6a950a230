# Install rules and the Debian package: the program, the unpacker adapter it runs for -u,
# the man page and the documents.
include(GNUInstallDirs)

install(TARGETS talmo DESTINATION ${CMAKE_INSTALL_BINDIR})
# -u runs "pkunzip.exe" found along PATH, so the adapter sits beside talmo.
install(PROGRAMS contrib/pkunzip.exe DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/talmo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Also the Debian maintainer field.
set(CPACK_PACKAGE_CONTACT "talmo developers <talmo@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary in front as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "talmo selects the members of ZIP archives whose names match regular
expressions, and lists them or extracts them through an unpacker. It reads
the local headers only and never decompresses anything itself.")
# The adapter extracts with Info-ZIP unzip; the C and C++ libraries, and RE2 when talmo links
# it, come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS unzip)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
