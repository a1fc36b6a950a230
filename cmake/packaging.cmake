# Install rules and the Debian package: the program, the unpacker adapter it runs for -u,
# talmo-dask, the man pages, the bash completion and the documents, laid out as Debian's policy asks
# (compressed man page and changelog, a machine-readable copyright file), so that the
# package passes lintian.
include(GNUInstallDirs)

# Directories made by the install are rwxr-xr-x whatever the umask of the one who builds.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Compresses source into output as Debian wants it: gzip -9, with no name or time stored, so
# that the same source gives the same bytes. Done when configuring; a change to the source
# configures again.
find_program(TALMO_GZIP gzip REQUIRED)
function(talmo_gzip source output)
  execute_process(COMMAND ${TALMO_GZIP} -9 -n -c ${source} OUTPUT_FILE ${output}
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

set(talmo_package_files ${CMAKE_CURRENT_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${talmo_package_files})
talmo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/talmo.1 ${talmo_package_files}/talmo.1.gz)
talmo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/talmo-dask.1 ${talmo_package_files}/talmo-dask.1.gz)
talmo_gzip(${CMAKE_CURRENT_SOURCE_DIR}/docs/changelog ${talmo_package_files}/changelog.gz)
# The adapter is described in talmo's page.
file(CREATE_LINK talmo.1.gz ${talmo_package_files}/pkunzip.exe.1.gz SYMBOLIC)

# The copyright file holds the license in Debian's format: the copyright line of LICENSE,
# and its text below, each line indented by one blank and an empty line written as " .".
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE talmo_license)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
if(NOT talmo_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE holds no copyright line followed by the license text")
endif()
set(talmo_copyright ${CMAKE_MATCH_1})
string(REPLACE "\n\n" "\n.\n" talmo_license "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " talmo_license " ${talmo_license}")
configure_file(cmake/debian-copyright.in ${talmo_package_files}/copyright @ONLY)

install(TARGETS talmo DESTINATION ${CMAKE_INSTALL_BINDIR})
# -u runs "pkunzip.exe" found along PATH, so the adapter sits beside talmo.
install(PROGRAMS contrib/pkunzip.exe DESTINATION ${CMAKE_INSTALL_BINDIR})
# talmo-dask checks that the workers run talmo of its own version, so the two are one release.
file(STRINGS contrib/talmo-dask talmo_dask_version REGEX "^VERSION = ")
if(NOT talmo_dask_version STREQUAL "VERSION = \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "contrib/talmo-dask says ${talmo_dask_version}, not ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                       ${CMAKE_CURRENT_SOURCE_DIR}/contrib/talmo-dask)
install(PROGRAMS contrib/talmo-dask DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${talmo_package_files}/talmo.1.gz ${talmo_package_files}/pkunzip.exe.1.gz
              ${talmo_package_files}/talmo-dask.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads the completion of a command from a file named after it.
install(FILES contrib/talmo.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME talmo)
install(FILES README.md ${talmo_package_files}/copyright ${talmo_package_files}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talmo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Also the Debian maintainer field.
set(CPACK_PACKAGE_CONTACT "talmo developers <talmo@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary in front as the first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "talmo selects the members of ZIP archives whose names match regular
expressions, and lists them or extracts them through an unpacker. It reads
the local headers only and never decompresses anything itself. talmo-dask runs
one search over a Dask cluster, with the output of one talmo.")
# The adapter extracts with Info-ZIP unzip, and talmo-dask is a python3 script; the C and C++
# libraries, and RE2 when talmo links it, come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip, python3")
# talmo-dask runs on Dask's distributed; talmo does not need it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3-distributed)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
