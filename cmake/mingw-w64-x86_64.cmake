# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_velmora_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_velmora_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_velmora_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_velmora_mingw}-windres)

# Libraries, headers and CMake packages come from the target's tree only;
# programs (windres, the code generators a build runs) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_velmora_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
