# One example of README.md or of a page in docs/, taken from the page as it
# stands: built against the installed prefix (readme/CMakeLists.txt), run,
# and its standard output compared with the output block that the page shows
# for it.
#
# Inputs: README (the page), NAME (the example), PREFIX, WORK_DIR, PROJECT_DIR (the
# readme/ project), GENERATOR, <LANG>_COMPILER and FLAGS (extra compiler and
# linker flags, e.g. sanitizers) for the example's language; for a Python
# example, PYTHON (the interpreter), PYTHON_DIR (the module's folder, relative
# to the prefix) and PRELOAD (the sanitizers' runtime, if any).
include(${CMAKE_CURRENT_LIST_DIR}/ReadmeExamples.cmake)

readme_block(${README} example ${NAME} info code)
readme_block(${README} output ${NAME} output_info expected)
readme_example_language("${info}" language)
if(NOT language)
  message(FATAL_ERROR "example ${NAME}: no way to build a ```${info} block; add one to ReadmeExamples.cmake")
endif()

set(step_dir ${WORK_DIR}/readme_${NAME})
file(REMOVE_RECURSE ${step_dir})
file(MAKE_DIRECTORY ${step_dir})

include(${CMAKE_CURRENT_LIST_DIR}/RunStep.cmake)

set(extensions C c CXX cpp Fortran f90 Python py)
list(FIND extensions ${language} at)
math(EXPR at "${at} + 1")
list(GET extensions ${at} extension)
set(source ${step_dir}/${NAME}.${extension})
file(WRITE ${source} "${code}")
if(language STREQUAL "Python")
  # The installed module alone, as a user's PYTHONPATH finds it.
  set(ENV{PYTHONPATH} ${PREFIX}/${PYTHON_DIR})
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  if(PRELOAD)
    set(ENV{LD_PRELOAD} ${PRELOAD})
    set(ENV{ASAN_OPTIONS} detect_leaks=0)
  endif()
  run(${PYTHON} ${source})
else()
  run(${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${step_dir}/build -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${PREFIX} -DEXAMPLE_LANGUAGE=${language} -DEXAMPLE_SOURCE=${source}
      -DCMAKE_${language}_COMPILER=${${language}_COMPILER} "-DCMAKE_${language}_FLAGS=${FLAGS}"
      -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  run(${CMAKE_COMMAND} --build ${step_dir}/build)
  run(${step_dir}/build/example)
endif()
if(NOT out STREQUAL expected)
  get_filename_component(page ${README} NAME)
  message(FATAL_ERROR "example ${NAME} printed\n${out}\nwhere ${page} shows\n${expected}")
endif()

file(REMOVE_RECURSE ${step_dir})
