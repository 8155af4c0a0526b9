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

# tirvane_engine_folder(<test binary> [LIBS ...])
# Adds every source of the calling folder and its subfolders to the engine library and every
# *_test.cpp to the folder's test binary; *_bench.cpp files become one
# benchmark program each and *_fuzz.cpp files are left to the fuzz build;
# sources under a testlib/ folder are stand-in libraries that tests build.
function(tirvane_engine_folder test_binary)
  cmake_parse_arguments(F "" "" "LIBS;TEST_LIBS" ${ARGN})
  # Sources in subfolders (a folder split by theme) belong to the same library.
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(src ${all_sources})
    if(src MATCHES "/testlib/")
      # Stand-in libraries for tests build themselves.
      continue()
    elseif(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_bench\\.cpp$")
      get_filename_component(bench_name ${src} NAME_WE)
      tirvane_add_benchmark(${bench_name} SOURCES ${src} LIBS ${F_TEST_LIBS})
    elseif(NOT src MATCHES "_fuzz\\.cpp$")
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  if(lib_sources)
    target_sources(Corvex PRIVATE ${lib_sources})
  endif()
  if(F_LIBS)
    target_link_libraries(Corvex PRIVATE ${F_LIBS})
  endif()
  if(test_sources)
    tirvane_add_test(${test_binary} SOURCES ${test_sources} LIBS ${F_TEST_LIBS})
  endif()
endfunction()
