# libdeflate inflates the deflated archives inside archives. It is optional: without it, and
# always in the Windows build, a stand-in answers that inflating is not available, and only
# stored inner archives, which need no inflater, are searched.
option(TALMO_WITH_LIBDEFLATE "Inflate deflated inner archives with libdeflate when it is found" ON)

set(TALMO_HAVE_LIBDEFLATE OFF)
if(TALMO_WITH_LIBDEFLATE AND NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(LIBDEFLATE QUIET IMPORTED_TARGET libdeflate)
  endif()
  if(TARGET PkgConfig::LIBDEFLATE)
    target_link_libraries(talmo_core PRIVATE PkgConfig::LIBDEFLATE)
    set(TALMO_HAVE_LIBDEFLATE ON)
  else()
    find_path(TALMO_LIBDEFLATE_INCLUDE_DIR libdeflate.h)
    find_library(TALMO_LIBDEFLATE_LIBRARY deflate)
    if(TALMO_LIBDEFLATE_INCLUDE_DIR AND TALMO_LIBDEFLATE_LIBRARY)
      target_include_directories(talmo_core PRIVATE ${TALMO_LIBDEFLATE_INCLUDE_DIR})
      target_link_libraries(talmo_core PRIVATE ${TALMO_LIBDEFLATE_LIBRARY})
      set(TALMO_HAVE_LIBDEFLATE ON)
    endif()
  endif()
endif()

if(TALMO_HAVE_LIBDEFLATE)
  target_compile_definitions(talmo_core PUBLIC TALMO_HAVE_LIBDEFLATE)
  message(STATUS "libdeflate: deflated inner archives are inflated")
else()
  message(STATUS "libdeflate not used: inflating inner archives is left out "
                 "(stored inner archives need no inflater and are still searched)")
endif()
