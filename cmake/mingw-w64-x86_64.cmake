# Cross build of the Windows x86-64 module, host and tests with Debian's
# mingw-w64 (the POSIX thread model, for std::thread and std::mutex). The
# executables run under Wine, which CMake uses as the emulator for tests and
# for tools that run during the build.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MERIVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MERIVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MERIVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MERIVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MERIVO_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MERIVO_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${MERIVO_MINGW_TRIPLE}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${MERIVO_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${MERIVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC keeps the stack of a Win64 function aligned to 16 bytes only, so that
# 32-byte AVX2 values it spills there, or stack arrays aligned to 32, may lie
# misaligned for the aligned moves it emits; the assembler makes every vector
# move an unaligned one (as fast on aligned data), so that the AVX2 passes,
# chosen at run time, cannot fault.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The GCC runtime (libgcc, libstdc++ and the POSIX threads library) goes into
# each binary, so that a DLL or executable needs no DLL of the compiler beside
# it: only the system's and the project's own.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static")
endforeach()

find_program(MERIVO_WINE wine)
if(MERIVO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MERIVO_WINE})
endif()
