# Helpers shared by every component folder: warnings, sanitizers, test suites, benchmarks.
include(GoogleTest)

# Compile options for the project's own code (never for third-party sources). QX_WARNINGS_AS_ERRORS
# makes its warnings errors (scripts/test.sh turns it on). Under QX_SANITIZE every finding stops the
# program (-fno-sanitize-recover), so that undefined behaviour fails the test that meets it instead
# of being printed and passed over.
function(qx_project_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QX_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QX_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=${QX_SANITIZE} -fno-sanitize-recover=all
                                             -fno-omit-frame-pointer)
    # The instrumentation makes g++ 12 see uninitialised reads in libstdc++'s own templates
    # (std::regex); the plain build keeps the warning an error for our code.
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    target_link_options(${target} PUBLIC -fsanitize=${QX_SANITIZE})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND QX_SANITIZE MATCHES "address|leak")
      target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/cmake/qx_keep_libraries_loaded.c")
    endif()
  endif()
endfunction()

# qx_add_test_suite(NAME LABEL label SOURCES ... [LIBS ...] [TIMEOUT seconds] [SERIAL])
# One executable per component and test label; every discovered test carries the label so that
# `ctest -L label` runs exactly that issue's tests. SERIAL tests never run beside each other
# (windows under Xvfb, GPU work on the CPU driver).
function(qx_add_test_suite name)
  cmake_parse_arguments(T "SERIAL" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_executable(${name} ${T_SOURCES})
  qx_project_options(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE QX_SHARED_DIR="${QX_SHARED_DIR}"
                                             QX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             QX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(props LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(T_SERIAL)
    list(APPEND props RESOURCE_LOCK display_and_gpu)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()

# qx_add_benchmark(NAME SOURCES ... [LIBS ...]): built with the project, run by hand only.
function(qx_add_benchmark name)
  if(NOT QX_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  qx_project_options(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE QX_SHARED_DIR="${QX_SHARED_DIR}")
endfunction()

# qx_add_component(NAME [DEPS ...] [TEST_DEPS ...] [SERIAL_LABELS ...])
# A component folder: every .cpp under src/ (recursively, except main.cpp) makes the static
# library NAME; every tests/<label>/ folder makes the test suite NAME_<label>_tests with that
# CTest label; every bench/<bench>.cpp makes the benchmark NAME_<bench>. Labels listed in
# SERIAL_LABELS never run beside other serial tests (windows, GPU).
function(qx_add_component name)
  cmake_parse_arguments(C "" "" "DEPS;TEST_DEPS;SERIAL_LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp"
                                              "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  list(FILTER sources EXCLUDE REGEX "/src/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${C_DEPS})
    qx_project_options(${name})
  else()
    # Headers only, so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${C_DEPS})
  endif()

  file(GLOB label_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*")
  foreach(dir ${label_dirs})
    if(NOT IS_DIRECTORY "${dir}")
      continue()
    endif()
    get_filename_component(label "${dir}" NAME)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    if(NOT test_sources)
      continue()
    endif()
    set(serial "")
    if(label IN_LIST C_SERIAL_LABELS)
      set(serial SERIAL)
    endif()
    qx_add_test_suite(${name}_${label}_tests LABEL ${label} ${serial}
      SOURCES ${test_sources} LIBS ${name} ${C_TEST_DEPS})
    target_include_directories(${name}_${label}_tests PRIVATE "${dir}")
  endforeach()

  file(GLOB bench_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
  foreach(bench ${bench_sources})
    get_filename_component(bench_name "${bench}" NAME_WE)
    qx_add_benchmark(${name}_${bench_name} SOURCES ${bench} LIBS ${name} ${C_TEST_DEPS})
  endforeach()
endfunction()
