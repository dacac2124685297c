# Installation under the usual directories of a prefix: the kernel's library
# (shared, versioned, with a SONAME; or a static archive), its C and C++
# headers and the Fortran interface module's source, the test program, the
# CMake package (sherman_morrison::sherman_morrison, ::cxx and ::fortran)
# and a pkg-config file. Everything installed finds everything else relative
# to its own place, so a tree installed with
# `cmake --install <build> --prefix <dir>` works wherever <dir> is, also
# after it has been moved.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/LibraryRunPath.cmake)

set(sm_config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/sherman_morrison)
set(sm_generated_dir ${PROJECT_BINARY_DIR}/install-files)

# libsherman_morrison.so.1.0.0 with SONAME libsherman_morrison.so.1: a new
# major version is a new ABI.
set_target_properties(sherman_morrison PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})

install(TARGETS sherman_morrison sherman_morrison_cxx sherman_morrison_fortran
  EXPORT sherman_morrison-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Fortran module files depend on the compiler that writes them, so the
# module is installed as source, for the caller to compile with its own.
install(FILES
  ${PROJECT_SOURCE_DIR}/kernel/include/sherman_morrison.h
  ${PROJECT_SOURCE_DIR}/kernel/include/sherman_morrison.hpp
  ${PROJECT_SOURCE_DIR}/kernel/include/sherman_morrison_complex.h
  ${PROJECT_SOURCE_DIR}/kernel/include/sherman_morrison_complex.hpp
  ${PROJECT_SOURCE_DIR}/kernel/include/SM_MaponiA3.hpp
  ${PROJECT_SOURCE_DIR}/kernel/include/SM_MaponiA3_mod.hpp
  ${PROJECT_SOURCE_DIR}/kernel/include/SM_MaponiA3_mod.f90
  ${PROJECT_SOURCE_DIR}/kernel/include/sherman_morrison_export.h
  ${sherman_morrison_generated_include_dir}/sherman_morrison_version.h
  ${sherman_morrison_generated_include_dir}/sherman_morrison_version.inc
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The program finds the library relative to itself, wherever the prefix is.
if(TARGET fMaponiA3_test_4x4_2)
  sm_run_path_to_library(program_rpath ${CMAKE_INSTALL_BINDIR})
  set_target_properties(fMaponiA3_test_4x4_2 PROPERTIES INSTALL_RPATH "${program_rpath}")
  install(TARGETS fMaponiA3_test_4x4_2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package: find_package(sherman_morrison CONFIG) gives the imported
# targets; a later minor version of the same major version serves a caller
# that asks for an earlier one.
install(EXPORT sherman_morrison-targets
  NAMESPACE sherman_morrison::
  FILE sherman_morrison-targets.cmake
  DESTINATION ${sm_config_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sherman_morrison-config.cmake.in
  ${sm_generated_dir}/sherman_morrison-config.cmake
  INSTALL_DESTINATION ${sm_config_dir})
write_basic_package_version_file(${sm_generated_dir}/sherman_morrison-config-version.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${sm_generated_dir}/sherman_morrison-config.cmake
  ${sm_generated_dir}/sherman_morrison-config-version.cmake
  DESTINATION ${sm_config_dir})

# pkg-config: the prefix is found from the file's own place (${pcfiledir}),
# so that a moved tree needs no --define-prefix. Libs.private names what a
# static link needs beside the library (pkg-config --static).
set(sm_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH prefix_from_pkgconfig "/prefix/${sm_pkgconfig_dir}" "/prefix")
  string(REGEX REPLACE "/$" "" prefix_from_pkgconfig "${prefix_from_pkgconfig}")
  set(pc_prefix "\${pcfiledir}/${prefix_from_pkgconfig}")
endif()
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(pc_libs_private "")
foreach(library IN LISTS SM_RUNTIME_LIBRARIES)
  string(APPEND pc_libs_private " -l${library}")
endforeach()
if(SM_NEEDS_THREADS)
  string(APPEND pc_libs_private " -pthread")
endif()
string(STRIP "${pc_libs_private}" pc_libs_private)
configure_file(${CMAKE_CURRENT_LIST_DIR}/sherman_morrison.pc.in
  ${sm_generated_dir}/sherman_morrison.pc @ONLY)
install(FILES ${sm_generated_dir}/sherman_morrison.pc DESTINATION ${sm_pkgconfig_dir})
