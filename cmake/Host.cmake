# Native build: the portable core's unit tests, benchmarks and native tools.

if(STUB_FUZZ)
  include(${CMAKE_SOURCE_DIR}/cmake/Fuzz.cmake)
  return()
endif()

find_package(GTest REQUIRED)

include(${CMAKE_SOURCE_DIR}/tests/unit/UnitTests.cmake)
add_executable(core_tests ${UNIT_TEST_SOURCES})
target_link_libraries(core_tests PRIVATE stubpack_parts core crypto_openssl GTest::gtest GTest::gtest_main)
add_test(NAME core_tests COMMAND core_tests)
set_tests_properties(core_tests PROPERTIES ENVIRONMENT "STUB_TEST_TMP=${CMAKE_BINARY_DIR}/testtmp")

# The post-link move of stub.exe's PE header, on synthetic PE32 and PE32+ images.
add_test(NAME pe_fixup COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/pe_fixup_test.py
                               ${CMAKE_SOURCE_DIR}/scripts/pe_fixup.py)

# The include arrows between folders and stub layers, and no state outside
# the process's context: on this tree, and the checker on planted faults.
add_test(NAME layers COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-layers.py ${CMAKE_SOURCE_DIR})
add_test(NAME layers_checker COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/e2e/check_layers_test.py
                                     ${CMAKE_SOURCE_DIR}/scripts/check-layers.py)
set_tests_properties(layers layers_checker PROPERTIES LABELS static)

add_executable(bench_checksum bench/bench_checksum.cpp)
target_link_libraries(bench_checksum PRIVATE core)
