# Runs PROGRAM breakdown and requires the kernel's break-down end: exit
# status 2, exactly the break-down line on standard output, nothing on
# standard error.
execute_process(COMMAND ${PROGRAM} breakdown
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(line "Break-down occured. Exiting...\n")
if(NOT status STREQUAL "2" OR NOT out STREQUAL line OR NOT err STREQUAL "")
  message(FATAL_ERROR "expected status 2 and \"${line}\" on standard output only; "
                      "got status ${status}, standard output \"${out}\", standard error \"${err}\"")
endif()
