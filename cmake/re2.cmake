# RE2, for extended expressions (-E), when it is there: its CMake package where one is
# installed, else the pkg-config file that Debian's libre2-dev ships. A build without it
# compiles a stand-in that refuses every extended expression.
option(TALMO_WITH_RE2 "Use RE2 for extended expressions (-E) when it is found" ON)

unset(talmo_re2_target)
if(NOT TALMO_WITH_RE2)
  set(talmo_re2_absence "TALMO_WITH_RE2 is OFF")
elseif(WIN32)
  # The Windows build has no RE2, and the host's pkg-config would offer the host's library.
  set(talmo_re2_absence "the Windows build does without it")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/package_target.cmake)
  talmo_package_target(talmo_re2_target re2 re2::re2 re2)
  set(talmo_re2_absence "RE2 not found: install libre2-dev")
  # Linked statically wherever the C++ runtime is: the shared library would load the shared
  # C++ runtime as well, and start-up would take twice as long.
  if(DEFINED talmo_re2_target AND NOT TALMO_LINK_STATIC STREQUAL "none")
    find_library(TALMO_RE2_ARCHIVE NAMES libre2.a)
    if(TALMO_RE2_ARCHIVE)
      find_package(Threads REQUIRED)
      get_target_property(talmo_re2_includes ${talmo_re2_target} INTERFACE_INCLUDE_DIRECTORIES)
      add_library(talmo_re2_archive INTERFACE)
      target_link_libraries(talmo_re2_archive INTERFACE ${TALMO_RE2_ARCHIVE} Threads::Threads)
      if(talmo_re2_includes)
        target_include_directories(talmo_re2_archive INTERFACE ${talmo_re2_includes})
      endif()
      set(talmo_re2_target talmo_re2_archive)
    endif()
  endif()
endif()

if(DEFINED talmo_re2_target)
  set(TALMO_HAVE_RE2 ON)
  target_link_libraries(talmo_core PRIVATE ${talmo_re2_target})
  target_compile_definitions(talmo_core PUBLIC TALMO_HAVE_RE2)
  message(STATUS "Extended expressions (-E): with RE2 (${talmo_re2_target})")
else()
  set(TALMO_HAVE_RE2 OFF)
  message(STATUS "Extended expressions (-E): left out, ${talmo_re2_absence}")
endif()
