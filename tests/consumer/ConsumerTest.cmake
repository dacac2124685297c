# One step of the installed-package check, chosen by STEP:
#   install       install BUILD_DIR into PREFIX (emptied first)
#   layout        the installed files, the library's SONAME, the program's RUNPATH
#   find_package  configure, build and run PROJECT_DIR against PREFIX
#   pkg_config    compile PROJECT_DIR/consumer.c with the flags pkg-config gives
#                 for a copy of PREFIX moved elsewhere
#   program       run the installed test program; it must load the installed library
#   python        import the installed Python module from PREFIX/PYTHON_DIR and use it
#   by_hand       the compiler lines of README.md, without CMake or pkg-config,
#                 on README.md's examples of SM_update in C, C++ and Fortran
#   cxx17         a C++17 project over the C header builds and runs, and the
#                 C++20 face refuses C++17 with its own message
#   fortran       a Fortran 2018 project through sherman_morrison::fortran
#   static        SOURCE_DIR built and installed as a static archive, its
#                 entries the only names it exports, linked into a C program
#                 through find_package and through pkg-config --static
#   subproject    a C project that takes SOURCE_DIR in by add_subdirectory
#                 and by FetchContent, building the library alone, and once
#                 more installing it with its own program
# Every step works in WORK_DIR/<step>, emptied first, and leaves nothing else.
#
# Other inputs: LIBRARY_TYPE (SHARED or STATIC), README, CONSUMER_DIR (this
# folder), SOURCE_DIR (the kernel's tree),
# CXX_COMPILER, Fortran_COMPILER, SANITIZE (ON for a sanitized build),
# NM, C_COMPILER, C_FLAGS (extra flags, e.g. sanitizers), GENERATOR,
# LIBDIR, INCLUDEDIR, BINDIR (relative to the prefix), PKG_CONFIG, READELF,
# PYTHON (the interpreter), PYTHON_DIR (the module's folder, relative to the
# prefix), PRELOAD (the sanitizers' runtime, for an interpreter built without
# them).

set(step_dir ${WORK_DIR}/${STEP})
file(REMOVE_RECURSE ${step_dir})
if(NOT STEP STREQUAL "install")
  file(MAKE_DIRECTORY ${step_dir})
endif()
separate_arguments(extra_flags UNIX_COMMAND "${C_FLAGS}")

include(${CMAKE_CURRENT_LIST_DIR}/RunStep.cmake)

function(expect_file path)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} ended with ${status}")
  endif()

elseif(STEP STREQUAL "layout")
  if(LIBRARY_TYPE STREQUAL "STATIC")
    set(library_files ${LIBDIR}/libsherman_morrison.a)
  else()
    set(library_files ${LIBDIR}/libsherman_morrison.so.1.0.0 ${LIBDIR}/libsherman_morrison.so.1
        ${LIBDIR}/libsherman_morrison.so)
  endif()
  foreach(path IN ITEMS
      ${library_files} ${INCLUDEDIR}/sherman_morrison.h
      ${INCLUDEDIR}/sherman_morrison.hpp
      ${INCLUDEDIR}/SM_MaponiA3.hpp ${INCLUDEDIR}/SM_MaponiA3_mod.hpp
      ${INCLUDEDIR}/SM_MaponiA3_mod.f90 ${INCLUDEDIR}/sherman_morrison_export.h
      ${INCLUDEDIR}/sherman_morrison_version.h ${INCLUDEDIR}/sherman_morrison_version.inc
      ${LIBDIR}/pkgconfig/sherman_morrison.pc
      ${LIBDIR}/cmake/sherman_morrison/sherman_morrison-config.cmake
      ${LIBDIR}/cmake/sherman_morrison/sherman_morrison-config-version.cmake)
    expect_file(${path})
  endforeach()
  if(NOT LIBRARY_TYPE STREQUAL "STATIC")
    run(${READELF} -d ${PREFIX}/${LIBDIR}/libsherman_morrison.so.1.0.0)
    if(NOT out MATCHES "\\(SONAME\\)[^\n]*\\[libsherman_morrison\\.so\\.1\\]")
      message(FATAL_ERROR "the library's SONAME is not libsherman_morrison.so.1:\n${out}")
    endif()
  endif()
  if(EXISTS ${PREFIX}/${BINDIR}/fMaponiA3_test_4x4_2 AND NOT LIBRARY_TYPE STREQUAL "STATIC")
    run(${READELF} -d ${PREFIX}/${BINDIR}/fMaponiA3_test_4x4_2)
    if(NOT out MATCHES "\\((RUNPATH|RPATH)\\)[^\n]*\\[\\$ORIGIN/")
      message(FATAL_ERROR "the program does not look for the library beside itself:\n${out}")
    endif()
  endif()

elseif(STEP STREQUAL "find_package")
  run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${step_dir}/build -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_C_COMPILER=${C_COMPILER}
      "-DCMAKE_C_FLAGS=${C_FLAGS}" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  # The package found must be the one just installed, not one elsewhere.
  file(STRINGS ${step_dir}/build/CMakeCache.txt found REGEX "^sherman_morrison_DIR:")
  file(REAL_PATH ${PREFIX} real_prefix)
  string(REGEX REPLACE "^[^=]*=" "" found "${found}")
  file(REAL_PATH "${found}" found)
  string(FIND "${found}" "${real_prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "found the package in ${found}, not under ${PREFIX}")
  endif()
  run(${CMAKE_COMMAND} --build ${step_dir}/build)
  run(${step_dir}/build/consumer)

elseif(STEP STREQUAL "pkg_config")
  # The prefix as its user may have moved it: pkg-config finds it from the
  # file's own place, with no --define-prefix. Only the moved prefix's files:
  # no other pkg-config directories.
  set(moved ${step_dir}/moved)
  file(COPY ${PREFIX}/ DESTINATION ${moved})
  set(ENV{PKG_CONFIG_LIBDIR} ${moved}/${LIBDIR}/pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  set(static "")
  if(LIBRARY_TYPE STREQUAL "STATIC")
    set(static --static)
  endif()
  run(${PKG_CONFIG} ${static} --cflags --libs sherman_morrison)
  separate_arguments(package_flags UNIX_COMMAND "${out}")
  run(${PKG_CONFIG} --variable=libdir sherman_morrison)
  string(STRIP "${out}" libdir)
  file(REAL_PATH ${libdir} real_libdir)
  file(REAL_PATH ${moved}/${LIBDIR} moved_libdir)
  if(NOT real_libdir STREQUAL moved_libdir)
    message(FATAL_ERROR "pkg-config gives libdir ${libdir}, not ${moved}/${LIBDIR}")
  endif()
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${extra_flags}
      ${PROJECT_DIR}/consumer.c ${package_flags} -Wl,-rpath,${real_libdir} -o consumer)
  run(${step_dir}/consumer)

elseif(STEP STREQUAL "program")
  # No search path from outside: the program must find the library itself
  # (a static build's program has it inside).
  if(NOT LIBRARY_TYPE STREQUAL "STATIC")
    run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ldd ${PREFIX}/${BINDIR}/fMaponiA3_test_4x4_2)
    if(NOT out MATCHES "libsherman_morrison\\.so\\.1 => ([^ \n]+)")
      message(FATAL_ERROR "the program does not load libsherman_morrison.so.1:\n${out}")
    endif()
    file(REAL_PATH ${CMAKE_MATCH_1} loaded)
    file(REAL_PATH ${PREFIX}/${LIBDIR}/libsherman_morrison.so.1 installed)
    if(NOT loaded STREQUAL installed)
      message(FATAL_ERROR "the program loads ${loaded}, not the installed ${installed}")
    endif()
  endif()
  run(${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${PREFIX}/${BINDIR}/fMaponiA3_test_4x4_2)
  foreach(file IN ITEMS Slater_old.dat Slater_old_inv.dat Slater.dat Slater_inv.dat)
    if(NOT EXISTS ${step_dir}/${file})
      message(FATAL_ERROR "the installed program left no ${file}")
    endif()
  endforeach()

elseif(STEP STREQUAL "python")
  # Nothing but the prefix on the path: the module must find the kernel's
  # library by itself.
  set(ENV{PYTHONPATH} ${PREFIX}/${PYTHON_DIR})
  unset(ENV{LD_LIBRARY_PATH})
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  if(PRELOAD)
    set(ENV{LD_PRELOAD} ${PRELOAD})
    set(ENV{ASAN_OPTIONS} detect_leaks=0)
  endif()
  run(${PYTHON} ${PROJECT_DIR}/installed_module.py ${PREFIX} ${LIBRARY_TYPE})

elseif(STEP STREQUAL "cxx17")
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/cxx17 -B ${step_dir}/build -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
      "-DCMAKE_CXX_FLAGS=${C_FLAGS}" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  run(${CMAKE_COMMAND} --build ${step_dir}/build)
  run(${step_dir}/build/consumer)
  execute_process(
    COMMAND ${CXX_COMPILER} -std=c++17 -fsyntax-only -I${PREFIX}/${INCLUDEDIR}
            ${CONSUMER_DIR}/cxx17/needs_cxx20.cpp
    WORKING_DIRECTORY ${step_dir} RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  if(status EQUAL 0 OR NOT err MATCHES "#error .sherman_morrison.hpp needs C..20")
    message(FATAL_ERROR "sherman_morrison.hpp under C++17 did not stop at its own message:\n${err}")
  endif()
  string(REGEX MATCHALL "error:" errors "${err}")
  list(LENGTH errors error_count)
  if(NOT error_count EQUAL 1)
    message(FATAL_ERROR "sherman_morrison.hpp under C++17 gave ${error_count} errors, not its one:\n${err}")
  endif()

elseif(STEP STREQUAL "fortran")
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/fortran -B ${step_dir}/build -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_Fortran_COMPILER=${Fortran_COMPILER}
      "-DCMAKE_Fortran_FLAGS=${C_FLAGS}" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  run(${CMAKE_COMMAND} --build ${step_dir}/build)
  run(${step_dir}/build/consumer)
  if(NOT out MATCHES "^success [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "the Fortran consumer printed '${out}'")
  endif()

elseif(STEP STREQUAL "by_hand")
  # The README's compiler lines as they stand, /opt/sm read as PREFIX, on
  # the README's own examples of SM_update in each language; each program
  # linked must print what the README shows for its example.
  include(${CMAKE_CURRENT_LIST_DIR}/ReadmeExamples.cmake)
  readme_block(${README} commands by_hand info commands)
  foreach(example IN ITEMS c:c_checked cpp:cpp_checked f90:fortran_checked)
    string(REPLACE ":" ";" example "${example}")
    list(GET example 0 extension)
    list(GET example 1 name)
    readme_block(${README} example ${name} info code)
    file(WRITE ${step_dir}/app.${extension} "${code}")
  endforeach()
  string(REPLACE "/opt/sm" "${PREFIX}" commands "${commands}")
  string(REPLACE "\n" ";" commands "${commands}")
  # Against a static archive, the libraries it needs besides, as its
  # pkg-config file names them.
  set(static_needs "")
  if(LIBRARY_TYPE STREQUAL "STATIC")
    file(STRINGS ${PREFIX}/${LIBDIR}/pkgconfig/sherman_morrison.pc static_needs
         REGEX "^Libs.private:")
    string(REGEX REPLACE "^Libs.private: *" "" static_needs "${static_needs}")
    separate_arguments(static_needs UNIX_COMMAND "${static_needs}")
  endif()
  foreach(command IN LISTS commands)
    if(command STREQUAL "")
      continue()
    endif()
    # The build's own extra flags (sanitizers) after the compiler's name.
    separate_arguments(words UNIX_COMMAND "${command}")
    if(extra_flags)
      list(INSERT words 1 ${extra_flags})
    endif()
    if(command MATCHES " -lsherman_morrison")
      list(APPEND words ${static_needs})
    endif()
    if(command MATCHES "gfortran" AND NOT Fortran_COMPILER)
      continue()
    endif()
    run(${words})
    set(expected_name "")
    if(command MATCHES " app\\.c ")
      set(expected_name c_checked)
    elseif(command MATCHES " app\\.cpp ")
      set(expected_name cpp_checked)
    elseif(command MATCHES " app\\.f90 ")
      set(expected_name fortran_checked)
    endif()
    if(expected_name)
      readme_block(${README} output ${expected_name} info expected)
      run(${step_dir}/a.out)
      if(NOT out STREQUAL expected)
        message(FATAL_ERROR "${command}\nbuilt a program that printed\n${out}\nwhere README.md shows\n${expected}")
      endif()
      file(REMOVE ${step_dir}/a.out)
    endif()
  endforeach()

elseif(STEP STREQUAL "static")
  # The library alone, as a user builds it for a static link.
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${step_dir}/build -G ${GENERATOR}
      -DBUILD_SHARED_LIBS=OFF -DSM_BUILD_TESTS=OFF -DSM_BUILD_PROGRAM=OFF -DSM_BUILD_PYTHON=OFF
      -DSM_SANITIZE=${SANITIZE} -DCMAKE_C_COMPILER=${C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
  run(${CMAKE_COMMAND} --build ${step_dir}/build --parallel 4)
  set(prefix ${step_dir}/prefix)
  run(${CMAKE_COMMAND} --install ${step_dir}/build --prefix ${prefix})
  set(archive ${prefix}/${LIBDIR}/libsherman_morrison.a)
  if(NOT EXISTS ${archive})
    message(FATAL_ERROR "not installed: ${LIBDIR}/libsherman_morrison.a")
  endif()
  file(GLOB shared ${prefix}/${LIBDIR}/libsherman_morrison.so*)
  if(shared)
    message(FATAL_ERROR "a static build installed ${shared}")
  endif()
  # The names the archive defines with default visibility are the entries
  # the header declares, as the shared library exports them; all else of the
  # kernel is hidden.
  run(${READELF} -sW ${archive})
  string(REPLACE "\n" ";" lines "${out}")
  set(visible "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +(GLOBAL|WEAK) +DEFAULT +([0-9]+) (.+)$")
      list(APPEND visible "${CMAKE_MATCH_3}")
    endif()
  endforeach()
  list(SORT visible)
  # The entries: every name the installed C headers mark for export.
  file(GLOB headers ${prefix}/${INCLUDEDIR}/sherman_morrison*.h)
  set(declarations "")
  foreach(header IN LISTS headers)
    file(READ ${header} text)
    string(REGEX MATCHALL "\nSHERMAN_MORRISON_EXPORT [^(;]*[ *]([A-Za-z_][A-Za-z_0-9]*)\\("
           marked "${text}")
    list(APPEND declarations ${marked})
  endforeach()
  set(entries "")
  foreach(declaration IN LISTS declarations)
    string(REGEX MATCH "([A-Za-z_][A-Za-z_0-9]*)\\($" name "${declaration}")
    list(APPEND entries "${CMAKE_MATCH_1}")
  endforeach()
  list(SORT entries)
  list(FIND entries MaponiA3 by_value_at)
  list(FIND entries SM_update checked_at)
  if(by_value_at EQUAL -1 OR checked_at EQUAL -1)
    message(FATAL_ERROR "the headers read wrongly: they mark ${entries} for export")
  endif()
  if(NOT visible STREQUAL "${entries}")
    message(FATAL_ERROR "the archive makes visible: ${visible}; expected exactly ${entries}")
  endif()

  # A C project through find_package: no C++ compiler, the archive's needs
  # from the package.
  run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${step_dir}/consumer-build -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
      "-DCMAKE_C_FLAGS=${C_FLAGS}" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  run(${CMAKE_COMMAND} --build ${step_dir}/consumer-build)
  run(${step_dir}/consumer-build/consumer)
  run(${NM} -u ${step_dir}/consumer-build/consumer)
  if(out MATCHES "MaponiA3|SM_update")
    message(FATAL_ERROR "the statically linked consumer still looks for the entries:\n${out}")
  endif()

  # The same through pkg-config --static, by the C compiler alone.
  if(PKG_CONFIG)
    set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
    unset(ENV{PKG_CONFIG_PATH})
    run(${PKG_CONFIG} --static --cflags --libs sherman_morrison)
    separate_arguments(package_flags UNIX_COMMAND "${out}")
    run(${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror ${extra_flags}
        ${PROJECT_DIR}/consumer.c ${package_flags} -o consumer-pkg-config)
    run(${step_dir}/consumer-pkg-config)
  endif()

elseif(STEP STREQUAL "subproject")
  # By add_subdirectory and by FetchContent as the parent gets it by
  # default, then by add_subdirectory with SM_INSTALL on; never a build type.
  foreach(way IN ITEMS add_subdirectory FetchContent installing)
    set(build ${step_dir}/${way})
    set(taken_by ${way})
    set(options "")
    if(way STREQUAL "installing")
      set(taken_by add_subdirectory)
      set(options -DSM_INSTALL=ON)
    endif()
    run(${CMAKE_COMMAND} -S ${CONSUMER_DIR}/subproject -B ${build} -G ${GENERATOR}
        -DSM_SOURCE_DIR=${SOURCE_DIR} -DSM_TAKEN_BY=${taken_by} ${options}
        -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${C_FLAGS}")
    # The parent's build type stays the parent's: none.
    file(STRINGS ${build}/CMakeCache.txt build_type REGEX "^CMAKE_BUILD_TYPE:")
    if(NOT build_type MATCHES "^CMAKE_BUILD_TYPE:[A-Z]*=$")
      message(FATAL_ERROR "${way}: the kernel set the parent's build type: ${build_type}")
    endif()
    run(${CMAKE_COMMAND} --build ${build} --parallel 4)
    run(${build}/app)
    if(NOT out MATCHES "^the parent's own [0-9]+\\.[0-9]+\\.[0-9]+\n$")
      message(FATAL_ERROR "${way}: the parent's program printed '${out}'")
    endif()
    # The library is all the kernel built: no test program, no tests, no
    # GoogleTest, no Python module.
    file(GLOB_RECURSE built_extras LIST_DIRECTORIES false
         ${build}/fMaponiA3_test_4x4_2 ${build}/*_tests ${build}/*gtest*.a
         ${build}/sherman_morrison*.cpython*.so ${build}/*frame_*.a)
    if(built_extras)
      message(FATAL_ERROR "${way}: the parent's build also built ${built_extras}")
    endif()
    set(prefix ${build}/prefix)
    run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
    file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
    if(NOT way STREQUAL "installing")
      # The parent's install installs the parent's program only.
      if(NOT installed STREQUAL "${BINDIR}/app")
        message(FATAL_ERROR "${way}: the parent's install installed ${installed}")
      endif()
    else()
      # Installed by the parent, without a build type, the package is whole:
      # a program outside finds its targets and runs.
      run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${build}/consumer -G ${GENERATOR}
          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
          "-DCMAKE_C_FLAGS=${C_FLAGS}")
      run(${CMAKE_COMMAND} --build ${build}/consumer)
      run(${build}/consumer/consumer)
    endif()
  endforeach()

else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()

file(REMOVE_RECURSE ${step_dir})
