# The set-up of the libFuzzer project (fuzz/, which adds every fuzz target of the program), a CMake
# project built with clang only: call qx_fuzz_project() right after project(). It sets C++23 and the
# build type, uses ccache when present, finds Threads and fmt, sets QX_FUZZ_ROOT (the repository)
# and QX_FUZZ_INSTRUMENT (fuzzer coverage, address and undefined sanitizers), and builds the PDF
# library instrumented as the target `mupdf`. qx_fuzz_executable(NAME SOURCES...) makes a fuzz target
# of sources instrumented the same way, linked with libFuzzer, the library, fmt and Threads.
get_filename_component(QX_FUZZ_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

macro(qx_fuzz_project)
  set(CMAKE_CXX_STANDARD 23)
  set(CMAKE_CXX_STANDARD_REQUIRED ON)
  if(NOT CMAKE_C_COMPILER_ID MATCHES "Clang" OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "The fuzzer needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
  find_program(QX_CCACHE ccache)
  if(QX_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${QX_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QX_CCACHE})
  endif()
  find_package(Threads REQUIRED)
  find_package(fmt REQUIRED)

  set(QX_FUZZ_INSTRUMENT -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                         -fno-omit-frame-pointer)
  include("${QX_FUZZ_ROOT}/qx_mupdf/cmake/MuPdfLibrary.cmake")
  qx_mupdf_unpack(DEST "${CMAKE_BINARY_DIR}/_deps/mupdf" PATCHED)
  qx_mupdf_library(TARGET mupdf SOURCE_DIR "${CMAKE_BINARY_DIR}/_deps/mupdf")
  # In the library, undefined behaviour is reported and the run goes on (1.21.1 has known cases,
  # such as int overflow in its number lexer); memory errors, crashes and hangs stop it. Every drop
  # takes &object->refs of a null object before testing it, so the null check is off (a real null
  # dereference still crashes and is reported).
  target_compile_options(mupdf PRIVATE ${QX_FUZZ_INSTRUMENT} -fsanitize-recover=undefined -fno-sanitize=null)
endmacro()

# clang 15 takes libstdc++ 12's <expected> and <source_location> when told the concepts level it has.
function(qx_fuzz_executable name)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE ${QX_FUZZ_INSTRUMENT} -Wall -Wextra
                         $<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts -D__cpp_concepts=202002L>)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE mupdf fmt::fmt Threads::Threads)
endfunction()
