# Cross build for 64-bit Windows with Debian's mingw-w64 compilers; the tests
# run through Wine. Without BLANKWATCH_WINDOWS_DEPS only the Qt- and
# OpenCV-free libraries build (BLANKWATCH_PLATFORM_ONLY=ON). With it, the folder
# that scripts/build-windows-deps filled with the Windows Qt and OpenCV, the
# whole program builds.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix-thread variant: the win32-thread one has no std::thread or std::mutex.
find_program(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${mingw_triplet}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BLANKWATCH_WINDOWS_DEPS)
if(BLANKWATCH_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${BLANKWATCH_WINDOWS_DEPS})
  # Qt's build tools (moc, rcc, uic) run here: Debian's own, of the same version.
  set(QT_HOST_PATH /usr)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT BLANKWATCH_WINDOWS_DEPS)
  # One self-contained .exe per test program: no libstdc++, libgcc or
  # winpthread DLLs to carry around (or to find under Wine).
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
endif()
# With Qt's DLLs the programs share their libstdc++, libgcc and winpthread
# DLLs: one C++ runtime in the process, shipped beside the program.

find_program(BLANKWATCH_WINE wine)
if(BLANKWATCH_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BLANKWATCH_WINE})
endif()

# nlohmann-json is header-only, but Debian's package config points at
# /usr/include, which must not reach the cross compiler (its C headers would
# shadow mingw's). Offer only the nlohmann folder, through a config of our own.
set(blankwatch_json_debian /usr/share/cmake/nlohmann_json)
if(EXISTS /usr/include/nlohmann/json.hpp AND EXISTS ${blankwatch_json_debian}/nlohmann_jsonConfigVersion.cmake)
  set(blankwatch_json_stage ${CMAKE_BINARY_DIR}/mingw-deps)
  if(NOT EXISTS ${blankwatch_json_stage}/include/nlohmann)
    file(MAKE_DIRECTORY ${blankwatch_json_stage}/include)
    file(CREATE_LINK /usr/include/nlohmann ${blankwatch_json_stage}/include/nlohmann SYMBOLIC)
  endif()
  file(WRITE ${blankwatch_json_stage}/nlohmann_json/nlohmann_jsonConfigVersion.cmake
       "include(${blankwatch_json_debian}/nlohmann_jsonConfigVersion.cmake)\n")
  file(WRITE ${blankwatch_json_stage}/nlohmann_json/nlohmann_jsonConfig.cmake
       "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
       "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
       "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
       "    INTERFACE_INCLUDE_DIRECTORIES ${blankwatch_json_stage}/include)\n"
       "endif()\n")
  set(nlohmann_json_DIR ${blankwatch_json_stage}/nlohmann_json CACHE PATH "nlohmann-json for the cross build")
endif()
