# run(COMMAND...): one step of a consumer test, in ${step_dir}; its standard
# output comes back in `out`, and a failing step ends the test with the
# command, its status and both outputs.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${step_dir}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nended with ${status}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
