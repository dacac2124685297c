cmake_minimum_required(VERSION 3.25)
# Fails if the kernel's shared library holds any fused multiply-add
# instruction (FMA3 or FMA4, scalar or vector): one rounding instead of two
# would change the bits. Clang's AVX-512F brings FMA with it, so the flags
# alone cannot rule it out; the code must.
# Usage: cmake -DOBJDUMP=<objdump> -DLIBRARY=<libsherman_morrison.so> -P CheckNoFusedMultiplyAdd.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[\t ]vfn?m(add|sub)[a-z0-9]*[\t ][^\n]*" fused "${listing}")
if(fused)
  list(LENGTH fused count)
  list(GET fused 0 first)
  message(FATAL_ERROR "${LIBRARY} holds ${count} fused multiply-add instructions, the first:${first}")
endif()
string(REGEX MATCHALL "\n *[0-9a-f]+:" instructions "${listing}")
list(LENGTH instructions count)
message(STATUS "${LIBRARY}: ${count} instructions, none a fused multiply-add")
