# Common compile settings, sanitizer switch and test helpers.

# Several numeric results assume no fused multiply-add.
add_compile_options(-ffp-contract=off)

if(TIRVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TIRVANE_SANITIZED=1)
endif()

function(tirvane_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# tirvane_add_test(<binary> SOURCES ... [LIBS ...])
# One GoogleTest binary per library folder; every test case becomes a CTest test.
function(tirvane_add_test name)
  if(NOT TIRVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Corvex TirvaneTestMain GTest::gtest GTest::gmock ${T_LIBS})
  tirvane_target_defaults(${name})
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ALSOFT_DRIVERS=null")
endfunction()

# tirvane_add_benchmark(<binary> SOURCES ... [LIBS ...])
function(tirvane_add_benchmark name)
  if(NOT TIRVANE_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE Corvex benchmark::benchmark ${B_LIBS})
  tirvane_target_defaults(${name})
endfunction()
