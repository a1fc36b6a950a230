# Cross build of a static talmo.exe for 64-bit Windows with Debian's MinGW-w64 (the
# -posix thread model, whose runtime libraries are linked in so that the program needs
# no DLLs beside it). Programs of the build run under Wine, which lets CTest list and run
# the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(TALMO_WINE NAMES wine wine64)
find_program(TALMO_SETARCH setarch)
if(TALMO_WINE AND TALMO_SETARCH)
  # Now and then Wine fails to start ("failed to map the shared user data") when address
  # space randomization has put something where Windows keeps that page; without the
  # randomization every start finds the page free.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALMO_SETARCH} -R ${TALMO_WINE})
elseif(TALMO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALMO_WINE})
endif()
