# Test and benchmark helpers shared by every library.
if(BREVANT_TESTS)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(BREVANT_BENCH)
    find_package(benchmark REQUIRED)
endif()

# brevant_add_test(<name> SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
function(brevant_add_test name)
    if(NOT BREVANT_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
endfunction()

# brevant_add_bench(<name> SOURCES ... LIBS ...): one Google Benchmark executable (not run by CTest).
function(brevant_add_bench name)
    if(NOT BREVANT_BENCH)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
