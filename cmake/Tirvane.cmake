# Common compile settings, sanitizer switch and test helpers.

# Several numeric results assume no fused multiply-add.
add_compile_options(-ffp-contract=off)

if(TIRVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TIRVANE_SANITIZED=1)
endif()

# The race check: ThreadSanitizer, with OpenMP from LLVM's runtime, whose
# race tool tells the sanitizer how its threads hand work to each other
# (scripts/race-check).
if(TIRVANE_RACE_CHECK)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(TIRVANE_RACE_CHECKED=1)
endif()

# The sanitizers' reports read the line tables only (inlined calls
# included): the checked builds keep those and no more, which makes their
# objects less than half as large and their compiles and links shorter.
if((TIRVANE_SANITIZE OR TIRVANE_RACE_CHECK) AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
  add_compile_options(-g1)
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
  # The known long tests' costs (cmake/TestCosts.cmake), read after the
  # folder's discovered tests, so that CTest starts those first.
  set(costs ${CMAKE_SOURCE_DIR}/cmake/TestCosts.cmake)
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(REMOVE_ITEM includes ${costs})
  list(APPEND includes ${costs})
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${includes})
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

# tirvane_engine_folder(<test binary> [LIBS ...] [EXCLUDE <subfolder> ...])
# Adds every source of the calling folder and its subfolders to the engine library and every
# *_test.cpp to the folder's test binary; *_bench.cpp files become one
# benchmark program each and *_fuzz.cpp files are left to the fuzz build;
# sources under a testlib/ folder are stand-in libraries that tests build,
# and the EXCLUDE subfolders build libraries of their own.
function(tirvane_engine_folder test_binary)
  cmake_parse_arguments(F "" "" "LIBS;TEST_LIBS;EXCLUDE" ${ARGN})
  # Sources in subfolders (a folder split by theme) belong to the same library.
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${F_EXCLUDE})
    list(FILTER all_sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${excluded}/")
  endforeach()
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

# tirvane_embed_string_tables(<target> <symbol prefix> <resources folder>)
# Compiles the string tables <folder>/strings.<language>.txt (1033 and 2052)
# into <target>: per language a byte array k<prefix>Strings<language>[] (with
# a terminating zero) and its length k<prefix>Strings<language>Size. cmake
# re-runs when a table changes.
function(tirvane_embed_string_tables target prefix folder)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${prefix}StringTables.cpp)
  set(code "// Generated from ${folder}/strings.<language>.txt at configure time.\n#include <cstddef>\n")
  foreach(language 1033 2052)
    set(table ${folder}/strings.${language}.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
    file(READ ${table} table_hex HEX)
    string(LENGTH "${table_hex}" hex_length)
    math(EXPR table_size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," table_bytes "${table_hex}")
    string(APPEND code
      "extern const unsigned char k${prefix}Strings${language}[] = {${table_bytes}0};\n"
      "extern const size_t k${prefix}Strings${language}Size = ${table_size};\n")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT "${code}" @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()

# tirvane_embed_resources(<target> <files...>)
# Compiles resource files named TYPE.ID.<ext> (BITMAP.18088.bmp, PNG.130.png)
# into <target> as the table kEmbeddedResources[] of EmbeddedResource entries
# {type, id, bytes, size} and its length kEmbeddedResourceCount (declared in
# render/EngineResources.h). cmake re-runs when a file changes.
function(tirvane_embed_resources target)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/EmbeddedResourceTable.cpp)
  set(arrays "")
  set(entries "")
  set(count 0)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    if(NOT name MATCHES "^([A-Z]+)\\.([0-9]+)\\.[A-Za-z0-9]+$")
      message(FATAL_ERROR "resource file ${name} is not named TYPE.ID.ext")
    endif()
    set(type ${CMAKE_MATCH_1})
    set(id ${CMAKE_MATCH_2})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char kResource${count}[] = {${bytes}};\n")
    string(APPEND entries "  {\"${type}\", ${id}, kResource${count}, ${size}},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  file(CONFIGURE OUTPUT ${output} CONTENT
    "// Generated from the engine's resource files at configure time.\n#include \"render/EngineResources.h\"\n\nnamespace {\n${arrays}}  // namespace\n\nextern const EmbeddedResource kEmbeddedResources[] = {\n${entries}};\nextern const size_t kEmbeddedResourceCount = ${count};\n" @ONLY)
  target_sources(${target} PRIVATE ${output})
endfunction()
