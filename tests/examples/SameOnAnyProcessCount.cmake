cmake_minimum_required(VERSION 3.25)
# Runs the MPI example under `mpiexec -np 1` and `-np 2` and fails unless
# both succeed and print the same non-empty result.
# Usage: cmake -DMPIEXEC=<mpiexec> -DPROGRAM=<walkers_mpi> -P SameOnAnyProcessCount.cmake
#
# Open MPI refuses to run as root without --allow-run-as-root (the tests run
# as root in CI), and two processes on a machine of one processor need
# oversubscription; both are asked for through its environment, which other
# MPIs ignore.
set(ENV{OMPI_ALLOW_RUN_AS_ROOT} 1)
set(ENV{OMPI_ALLOW_RUN_AS_ROOT_CONFIRM} 1)
set(ENV{OMPI_MCA_rmaps_base_oversubscribe} 1)
set(outputs "")
foreach(processes IN ITEMS 1 2)
  execute_process(COMMAND ${MPIEXEC} -np ${processes} ${PROGRAM}
                  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status
                  TIMEOUT 100)
  if(NOT status EQUAL 0 OR output STREQUAL "")
    message(FATAL_ERROR "${processes} process(es): status ${status}\n${output}${errors}")
  endif()
  message(STATUS "${processes} process(es):\n${output}")
  list(APPEND outputs "${output}")
endforeach()
list(GET outputs 0 one)
list(GET outputs 1 two)
if(NOT one STREQUAL two)
  message(FATAL_ERROR "one and two processes printed different results")
endif()
