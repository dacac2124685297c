cmake_minimum_required(VERSION 3.25)
# Fails unless the kernel's shared library exports its entries (MaponiA3,
# MaponiA3_f, the SM_ family, its complex entries and SM_version) and no
# other symbol beyond the ones the
# linker itself defines.
# Usage: cmake -DNM=<nm> -DLIBRARY=<libsherman_morrison.so> -P CheckExports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
set(linker_symbols _init _fini _edata _end __bss_start)
set(exported "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
    set(symbol "${CMAKE_MATCH_1}")
    if(NOT symbol IN_LIST linker_symbols)
      list(APPEND exported "${symbol}")
    endif()
  endif()
endforeach()
list(SORT exported)
set(entries MaponiA3 MaponiA3_f SM_delayedAccept SM_delayedApply SM_delayedDiscard
    SM_delayedInverse SM_delayedPending SM_delayedPropose SM_delayedSize SM_delayedStart
    SM_releaseBatchScratch SM_statusText SM_update SM_updateBatch SM_updateComplex SM_updateComplexBatch
    SM_updateComplexInWorkspace SM_updateComplexRatio SM_updateComplexRatioBatch
    SM_updateComplexWorkspaceSize SM_updateInWorkspace
    SM_updateRatio SM_updateRatioBatch SM_updateWorkspaceSize SM_vectorBuild SM_version)
if(NOT exported STREQUAL "${entries}")
  message(FATAL_ERROR "exported: ${exported}; expected exactly ${entries}")
endif()
message(STATUS "exported: ${exported}")
