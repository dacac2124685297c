# sm_run_path_to_library(<out> <folder>): the run path by which a binary
# installed in <folder> (relative to the prefix, or absolute) finds the
# kernel's library. Relative to the binary ($ORIGIN) when both folders are
# relative to the prefix, so that an installed tree works wherever it is.
include(GNUInstallDirs)

function(sm_run_path_to_library out folder)
  if(IS_ABSOLUTE "${folder}" OR IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(${out} "${CMAKE_INSTALL_FULL_LIBDIR}" PARENT_SCOPE)
  else()
    file(RELATIVE_PATH library_from_folder "/prefix/${folder}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
    set(${out} "$ORIGIN/${library_from_folder}" PARENT_SCOPE)
  endif()
endfunction()
