# The three kinds of target that this project has many of.

# tolvik_layer(name SOURCES file... LINKS target...): the static library tolvik_<name>.
function(tolvik_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_library(tolvik_${name} STATIC ${arg_SOURCES})
  target_include_directories(tolvik_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tolvik_${name} PUBLIC ${arg_LINKS})
  tolvik_reuse(standard_headers tolvik_${name})
endfunction()

# tolvik_test(name SOURCES file... LINKS target...): the program <name>_test. CTest runs each of
# its cases in a process of its own, as <name>.<suite>.<case>.
function(tolvik_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINKS")
  add_executable(${name}_test ${arg_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${arg_LINKS} test_support GTest::gmock_main)
  target_compile_options(${name}_test PRIVATE -O0)  # compiles in half the time
  tolvik_reuse(test_headers ${name}_test)
  gtest_discover_tests(
    ${name}_test TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 120)
endfunction()

# tolvik_fuzzer(name target...): <name>_fuzzer.cpp, whose seeds are in fuzz/corpus/<name>.
function(tolvik_fuzzer name)
  add_executable(${name}_fuzzer ${name}_fuzzer.cpp)
  target_link_libraries(${name}_fuzzer PRIVATE ${ARGN})
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  tolvik_reuse(standard_headers ${name}_fuzzer)
  add_dependencies(fuzzers ${name}_fuzzer)
endfunction()
