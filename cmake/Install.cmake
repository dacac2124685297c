# Installation under the usual directories of a prefix: the kernel's shared
# library (versioned, with a SONAME), its C and C++ headers and the Fortran
# interface module's source, the test program, an exported CMake target
# sherman_morrison::sherman_morrison with its package configuration, and a
# pkg-config file. The program and the CMake package find everything else
# relative to their own place, so a tree installed with
# `cmake --install <build> --prefix <dir>` works wherever <dir> is; the
# pkg-config file names <dir> itself.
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

install(TARGETS sherman_morrison EXPORT sherman_morrison-targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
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
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The program finds the library relative to itself, wherever the prefix is.
if(TARGET fMaponiA3_test_4x4_2)
  sm_run_path_to_library(program_rpath ${CMAKE_INSTALL_BINDIR})
  set_target_properties(fMaponiA3_test_4x4_2 PROPERTIES INSTALL_RPATH "${program_rpath}")
  install(TARGETS fMaponiA3_test_4x4_2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# CMake package: find_package(sherman_morrison CONFIG) gives the imported
# target sherman_morrison::sherman_morrison.
install(EXPORT sherman_morrison-targets
  NAMESPACE sherman_morrison::
  FILE sherman_morrison-targets.cmake
  DESTINATION ${sm_config_dir})
file(WRITE ${sm_generated_dir}/sherman_morrison-config.cmake
  "# The imported target sherman_morrison::sherman_morrison: the kernel's\n"
  "# shared library with its headers.\n"
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/sherman_morrison-targets.cmake\")\n")
write_basic_package_version_file(${sm_generated_dir}/sherman_morrison-config-version.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${sm_generated_dir}/sherman_morrison-config.cmake
  ${sm_generated_dir}/sherman_morrison-config-version.cmake
  DESTINATION ${sm_config_dir})

# pkg-config: the file is written at install time with the prefix given to
# `cmake --install --prefix` (or CMAKE_INSTALL_PREFIX), so that libdir and
# includedir are plain paths. pkg-config cannot tidy a path found relative to
# the file: a consumer's run path would read .../lib/pkgconfig/../../lib. A
# tree moved after its installation is found with `pkg-config --define-prefix`.
set(sm_pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
file(WRITE ${sm_generated_dir}/sherman_morrison.pc.in
  "prefix=@pc_prefix@\n"
  "libdir=${pc_LIBDIR}\n"
  "includedir=${pc_INCLUDEDIR}\n"
  "\n"
  "Name: sherman_morrison\n"
  "Description: Inverse of a column-updated matrix by Sherman-Morrison updates, bit-reproducible\n"
  "Version: ${PROJECT_VERSION}\n"
  "Libs: -L\${libdir} -lsherman_morrison\n"
  "Cflags: -I\${includedir}\n")
install(CODE "
  get_filename_component(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  configure_file(\"${sm_generated_dir}/sherman_morrison.pc.in\"
                 \"${sm_generated_dir}/sherman_morrison.pc\" @ONLY)")
install(FILES ${sm_generated_dir}/sherman_morrison.pc DESTINATION ${sm_pkgconfig_dir})
