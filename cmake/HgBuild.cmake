# Shared build settings and helpers of the project.

add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter)

# Link with lld where it is installed: the default linker takes more than twice as long over the
# large debug programs, and the test build links some eighty of them.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" HG_HAVE_LLD)
if(HG_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A checked build's options and suppressions (`supp`, a file of the source tree, read into the
# variable `var` that cmake/<name>.cpp.in names) go into every program and library built after
# this, so that they hold however a test or the program is started.
function(hg_link_check_defaults name supp var)
  file(READ ${CMAKE_SOURCE_DIR}/${supp} ${var})
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${supp})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${name}.cpp.in ${CMAKE_BINARY_DIR}/generated/${name}.cpp @ONLY)
  add_library(hg_${name} OBJECT ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  link_libraries(hg_${name})
endfunction()

if(HG_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  hg_link_check_defaults(sanitizer_defaults tests/lsan.supp HG_LSAN_SUPPRESSIONS)
endif()

# ThreadSanitizer, for the tests that run code on threads of their own (label tsan; the target
# tsan_tests builds just them). It cannot be combined with the address checks of HG_SANITIZE.
if(HG_TSAN)
  if(HG_SANITIZE)
    message(FATAL_ERROR "HG_TSAN and HG_SANITIZE exclude each other: build them in two folders")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  hg_link_check_defaults(tsan_defaults tests/tsan.supp HG_TSAN_SUPPRESSIONS)
endif()

# Adds every immediate subfolder of DIR that has a CMakeLists.txt, in name order.
function(hg_add_subfolders dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB children RELATIVE ${dir} LIST_DIRECTORIES true ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(child IN_LIST ARG_EXCLUDE OR child MATCHES "^\\.")
      continue()
    endif()
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# hg_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS ...] [TIMEOUT seconds] [COST n])
# One GoogleTest executable; each test case becomes a CTest test. The label tsan also puts the
# program into the ThreadSanitizer run (target tsan_tests, `ctest -L tsan`). COST marks test programs whose
# cases run long (mostly waiting on a desktop or on child processes): CTest starts them first,
# so that they do not end a parallel run alone.
function(hg_add_test)
  cmake_parse_arguments(ARG "" "NAME;TIMEOUT;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE hg_test_support hg_test_main GTest::gtest GTest::gmock ${ARG_LIBS})
  # The programs of the ThreadSanitizer run; tests/CMakeLists.txt makes the target tsan_tests of
  # them (each names the libraries it loads with add_dependencies, so they are built with it).
  if("tsan" IN_LIST ARG_LABELS)
    set_property(GLOBAL APPEND PROPERTY HG_TSAN_TEST_TARGETS ${ARG_NAME})
  endif()
  # Test names never carry a parameter's value: a table row without a printer would be named by
  # its raw bytes (addresses among them), so names would change from build to build.
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} COST ${ARG_COST} LABELS "${ARG_LABELS}")
  # Where the built libraries and helper programs are, for tests that load or start them.
  target_compile_definitions(${ARG_NAME} PRIVATE HG_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endfunction()

# hg_add_benchmark(NAME name SOURCES ... LIBS ...): a Google Benchmark program, built but not run by CTest.
function(hg_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT HG_BUILD_BENCHMARKS)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()
