# Helpers shared by every component folder: warnings, sanitizers, test suites, benchmarks.
include(GoogleTest)

# Compile options for the project's own code (never for third-party sources). QX_WARNINGS_AS_ERRORS
# makes its warnings errors (scripts/test.sh turns it on). Under QX_SANITIZE every finding stops the
# program (-fno-sanitize-recover), so that undefined behaviour fails the test that meets it instead
# of being printed and passed over.
function(qx_project_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QX_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QX_UNITY_BATCH_SIZE})
  endif()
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
  # Without NO_PRETTY_VALUES, CMake appends the printed parameter to the name of each case of a
  # parametrised test that names its cases itself: bytes of the value, addresses among them.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${props})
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

# qx_add_component(NAME [DEPS ...] [TEST_DEPS ...] [SERIAL_LABELS ...] [TEST_LABELS label=glob ...])
# A component folder:
#   include/NAME/  public headers, included as "NAME/header.hpp" by every user (the component too);
#   src/           sources and internal headers (every .cpp/.c except main.cpp makes the static
#                  library NAME); internal headers are visible to the component and its tests only;
#   tests/         test sources: either one folder per CTest label (tests/<label>/), or, with
#                  TEST_LABELS, folders that mirror src/ and a label for each file matched by a
#                  glob relative to tests/ (every test source must match exactly one);
#   tests/support/ helpers shared by test suites, the INTERFACE target NAME_test_support;
#   bench/         every bench/<bench>.cpp makes the benchmark NAME_<bench>.
# Each test label makes the suite NAME_<label>_tests. Labels listed in SERIAL_LABELS never run
# beside other serial tests (windows, GPU).
function(qx_add_component name)
  cmake_parse_arguments(C "" "" "DEPS;TEST_DEPS;SERIAL_LABELS;TEST_LABELS" ${ARGN})
  set(root "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${root}/src/*.cpp" "${root}/src/*.c")
  list(FILTER sources EXCLUDE REGEX "/src/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    if(EXISTS "${root}/include")
      target_include_directories(${name} PUBLIC "${root}/include")
    endif()
    target_include_directories(${name} PRIVATE "${root}/src")
    target_link_libraries(${name} PUBLIC ${C_DEPS})
    qx_project_options(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${root}/include")
    target_link_libraries(${name} INTERFACE ${C_DEPS})
  endif()

  set(support "")
  if(EXISTS "${root}/tests/support")
    add_library(${name}_test_support INTERFACE)
    target_include_directories(${name}_test_support INTERFACE "${root}/tests/support")
    target_link_libraries(${name}_test_support INTERFACE ${name})
    file(GLOB_RECURSE support_sources CONFIGURE_DEPENDS "${root}/tests/support/*.cpp")
    set(support ${name}_test_support)
  endif()

  # Test sources by label.
  set(labels "")
  if(C_TEST_LABELS)
    file(GLOB_RECURSE all_tests CONFIGURE_DEPENDS RELATIVE "${root}/tests" "${root}/tests/*.cpp")
    foreach(test ${all_tests})
      set(found "")
      foreach(entry ${C_TEST_LABELS})
        string(REPLACE "=" ";" pair "${entry}")
        list(GET pair 0 label)
        list(GET pair 1 glob)
        string(REPLACE "." "\\." regex "${glob}")
        string(REPLACE "*" "[^/]*" regex "${regex}")
        if(test MATCHES "^${regex}$")
          list(APPEND found ${label})
        endif()
      endforeach()
      list(LENGTH found count)
      if(NOT count EQUAL 1)
        message(FATAL_ERROR "${name}: test source tests/${test} matches ${count} labels (${found}); it needs exactly one")
      endif()
      list(APPEND labels ${found})
      list(APPEND tests_${found} "${root}/tests/${test}")
    endforeach()
  else()
    file(GLOB label_dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS "${root}/tests/*")
    foreach(dir ${label_dirs})
      get_filename_component(label "${dir}" NAME)
      if(NOT IS_DIRECTORY "${dir}" OR label STREQUAL "support")
        continue()
      endif()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
      if(found)
        list(APPEND labels ${label})
        set(tests_${label} ${found} ${support_sources})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES labels)
  foreach(label ${labels})
    if(QX_SANITIZE AND NOT label IN_LIST QX_SANITIZED_LABELS)
      continue()
    endif()
    set(serial "")
    if(label IN_LIST C_SERIAL_LABELS)
      set(serial SERIAL)
    endif()
    qx_add_test_suite(${name}_${label}_tests LABEL ${label} ${serial}
      SOURCES ${tests_${label}} LIBS ${name} ${support} ${C_TEST_DEPS})
    target_include_directories(${name}_${label}_tests PRIVATE "${root}/src")
  endforeach()

  file(GLOB bench_sources CONFIGURE_DEPENDS "${root}/bench/*.cpp")
  foreach(bench ${bench_sources})
    get_filename_component(bench_name "${bench}" NAME_WE)
    qx_add_benchmark(${name}_${bench_name} SOURCES ${bench} LIBS ${name} ${C_TEST_DEPS})
    if(TARGET ${name}_${bench_name})
      target_include_directories(${name}_${bench_name} PRIVATE "${root}/src")
    endif()
  endforeach()
endfunction()
