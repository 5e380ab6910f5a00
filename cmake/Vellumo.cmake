# Helpers shared by every folder's CMakeLists.

# vellumo_library(NAME [ENGINE] [DIRS dir...] DEPS ...)
# One static library per folder, made of every .cpp file in DIRS (relative to
# the folder; "." when none is given), so adding a file needs no CMake edit.
# Engine libraries put engine/ on their public include path (code says
# #include "swf/Reader.h"); program libraries also put the source root there
# (#include "app/Log.h"). A folder without sources yet is an interface library.
function(vellumo_library name)
  cmake_parse_arguments(ARG "ENGINE" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(d ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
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
  target_compile_definitions(${name} ${scope}
    VELLUMO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    VELLUMO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    VELLUMO_VERSION_PATCH=${PROJECT_VERSION_PATCH})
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
