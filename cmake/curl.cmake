# libcurl, for remote archives (http:// and https:// URLs), when it is there: its CMake
# package, else the pkg-config file of Debian's libcurl4-openssl-dev. A build without it
# compiles a stand-in that refuses every URL.
option(TALMO_WITH_CURL "Use libcurl for remote archives when it is found" ON)
set(TALMO_CURL_LIBRARY "libcurl.so.4" CACHE STRING "The libcurl that talmo loads to read a URL")

unset(talmo_curl_target)
if(NOT TALMO_WITH_CURL)
  set(talmo_curl_absence "TALMO_WITH_CURL is OFF")
elseif(WIN32)
  # The Windows build has no libcurl, and the host's pkg-config would offer the host's library.
  set(talmo_curl_absence "the Windows build does without it")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/package_target.cmake)
  talmo_package_target(talmo_curl_target CURL CURL::libcurl libcurl)
  set(talmo_curl_absence "libcurl not found: install libcurl4-openssl-dev")
endif()

if(DEFINED talmo_curl_target)
  set(TALMO_HAVE_CURL ON)
  # Its headers only: the library is loaded when the first URL is opened (remote/curl_library).
  target_include_directories(talmo_core PRIVATE
    $<TARGET_PROPERTY:${talmo_curl_target},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(talmo_core PRIVATE TALMO_CURL_LIBRARY="${TALMO_CURL_LIBRARY}")
  target_compile_definitions(talmo_core PUBLIC TALMO_HAVE_CURL)
  message(STATUS "Remote archives (URLs): with libcurl (${talmo_curl_target})")
else()
  set(TALMO_HAVE_CURL OFF)
  message(STATUS "Remote archives (URLs): left out, ${talmo_curl_absence}")
endif()
