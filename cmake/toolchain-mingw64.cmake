# Cross-compiles the Windows build (x86-64) with Debian's mingw-w64, POSIX thread model (std::thread,
# std::mutex and friends need it), linked statically so Brimvault.exe needs no MinGW DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRIMVAULT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIMVAULT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIMVAULT_MINGW_PREFIX}-g++-posix)
set(CMAKE_ASM_COMPILER ${BRIMVAULT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_RC_COMPILER ${BRIMVAULT_MINGW_PREFIX}-windres)
set(CMAKE_AR ${BRIMVAULT_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${BRIMVAULT_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

# Only the MinGW sysroot is searched for libraries and packages; host headers are never picked up
# by accident (Boost and nlohmann come in through cmake/WindowsDeps.cmake instead).
set(CMAKE_FIND_ROOT_PATH /usr/${BRIMVAULT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 API level; wide-character (W) functions are called by name, so UNICODE is not needed.
# -mbig-obj: Beast and Asio translation units exceed the default COFF section count.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -Wa,-mbig-obj")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Brimvault.exe is what every office PC downloads on each update and must stay under its size limit
# (cmake/StripSymbols.cmake): a release build optimises at -O2, whose code is markedly smaller than
# -O3's. The PC's work is waiting on the network, not computing.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a release build")

# Test programs run through Wine (scripts/test-windows.sh sets up the prefix and its server).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
