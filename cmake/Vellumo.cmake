# Helpers shared by every folder's CMakeLists.

# vellumo_library(NAME [QT] SOURCES ... DEPS ...)
# One static library per folder. Engine libraries put engine/ on their public
# include path (so code says #include "swf/Reader.h"); program libraries put the
# source root there (#include "app/Log.h").
function(vellumo_library name)
  cmake_parse_arguments(ARG "ENGINE" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/engine)
  if(NOT ARG_ENGINE)
    target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR})
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# vellumo_test(NAME SOURCES ... DEPS ...): a GoogleTest executable under ctest.
function(vellumo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELLUMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELLUMO_CORPUS_DIR="${VELLUMO_CORPUS_DIR}"
    VELLUMO_APP_DIR="${VELLUMO_APP_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vellumo_bench(NAME SOURCES ... DEPS ...): a Google Benchmark executable (not run by ctest).
function(vellumo_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# vellumo_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target.
function(vellumo_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Adds every subfolder of DIR that has a CMakeLists.txt, in name order, so that
# each area keeps its tests, benchmarks or fuzzers in a folder of its own.
function(vellumo_add_area_dirs dir)
  file(GLOB lists RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(sub ${l} DIRECTORY)
    add_subdirectory(${dir}/${sub} src/${dir}/${sub})
  endforeach()
endfunction()
