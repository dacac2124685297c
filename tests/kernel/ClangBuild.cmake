cmake_minimum_required(VERSION 3.25)
# Builds the library and the kernel's tests with clang in a tree of their
# own and runs them there on every vector build the processor has, then
# compares the clang library's bits with the GCC library's: the digests of
# the same update problems (kernel_digest) must be the same lines, build by
# build. Without clang it says so, and CTest counts the test as skipped.
# Usage: cmake -DSOURCE_DIR=<clone> -DTREE=<clang build tree> -DBUILD_TYPE=<type>
#              -DGCC_DIGEST=<the GCC tree's kernel_digest> -DBUILDS="<vector builds>"
#              -DOBJDUMP=<objdump> -DJOBS=<n> -P ClangBuild.cmake
find_program(CLANGXX NAMES clang++ clang++-14 clang++-15 clang++-16)
find_program(CLANG NAMES clang clang-14 clang-15 clang-16)
if(NOT CLANGXX OR NOT CLANG)
  message(STATUS "clang not found: the clang build is not tested (Debian: apt-get install clang)")
  return()
endif()

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

run_step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${TREE} -DCMAKE_CXX_COMPILER=${CLANGXX}
         -DCMAKE_C_COMPILER=${CLANG} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DSM_SANITIZE=OFF
         -DSM_BUILD_BENCHMARKS=OFF)
set(tests kernel_tests kernel_route_tests checked_entry_tests)
run_step(${CMAKE_COMMAND} --build ${TREE} -j${JOBS} --target ${tests} kernel_stage_tests
         kernel_digest)
run_step(${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP}
         -DLIBRARY=${TREE}/kernel/entries/libsherman_morrison.so
         -P ${CMAKE_CURRENT_LIST_DIR}/CheckNoFusedMultiplyAdd.cmake)
run_step(${TREE}/tests/kernel/kernel_stage_tests)

separate_arguments(builds UNIX_COMMAND "${BUILDS}")
foreach(build IN ITEMS auto ${builds})
  set(env ${CMAKE_COMMAND} -E env SM_VECTOR_BUILD=${build})
  # The one case at the single update's largest order takes a minute
  # against the dense reference; the digests cover that order.
  foreach(test IN LISTS tests)
    run_step(${env} ${TREE}/tests/kernel/${test} --gtest_brief=1 --gtest_filter=-SingleUpdateLimit.*)
  endforeach()
  run_step(${env} ${GCC_DIGEST})
  set(gcc_lines "${step_output}")
  run_step(${env} ${TREE}/tests/kernel/kernel_digest)
  if(NOT step_output STREQUAL gcc_lines)
    file(WRITE ${TREE}/digest_gcc_${build}.txt "${gcc_lines}")
    file(WRITE ${TREE}/digest_clang_${build}.txt "${step_output}")
    message(FATAL_ERROR "SM_VECTOR_BUILD=${build}: the clang library's bits differ from GCC's "
                        "(compare ${TREE}/digest_gcc_${build}.txt and digest_clang_${build}.txt)")
  endif()
  string(REGEX MATCHALL "\n" lines "${step_output}")
  list(LENGTH lines count)
  message(STATUS "SM_VECTOR_BUILD=${build}: clang's tests pass, its ${count} digests are GCC's")
endforeach()
