# Finds the examples of a page (README.md, or a page in docs/) and the
# output each one must print.
#
# An example is a fenced code block that follows, on the line right before
# its opening fence, the marker
#
#     <!-- example NAME -->
#
# and what it prints is the fenced block that follows the marker
#
#     <!-- output NAME -->
#
# NAME is made of letters, digits and underscores and names one example only.
# The fence's info word (```c, ```cpp, ```fortran, ```python) is the
# example's language; readme_example_language() below says which languages
# the consumer tests know how to build or run.

# readme_example_names(<page> <out>): the names of every example, in the
# order of the page. Two examples of the same name are an error.
function(readme_example_names readme out)
  file(READ ${readme} text)
  string(REGEX MATCHALL "<!-- example [A-Za-z0-9_]+ -->" markers "${text}")
  set(names "")
  foreach(marker IN LISTS markers)
    string(REGEX REPLACE "<!-- example ([A-Za-z0-9_]+) -->" "\\1" name "${marker}")
    if(name IN_LIST names)
      message(FATAL_ERROR "${readme}: two examples named ${name}")
    endif()
    list(APPEND names ${name})
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# readme_block(<readme> <kind> <name> <language-out> <text-out>): the fenced
# block right after the marker "<!-- <kind> <name> -->": its info word and its
# lines, each ended by a line feed.
function(readme_block readme kind name language_out text_out)
  file(READ ${readme} text)
  set(marker "<!-- ${kind} ${name} -->\n")
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${readme}: no marker <!-- ${kind} ${name} -->")
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  if(NOT rest MATCHES "^```([A-Za-z0-9+]*)\n")
    message(FATAL_ERROR "${readme}: <!-- ${kind} ${name} --> is not followed by a fenced block")
  endif()
  set(language "${CMAKE_MATCH_1}")
  string(LENGTH "${CMAKE_MATCH_0}" length)
  string(SUBSTRING "${rest}" ${length} -1 rest)
  string(FIND "${rest}" "\n```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${readme}: the block after <!-- ${kind} ${name} --> is not closed")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} block)
  set(${language_out} "${language}" PARENT_SCOPE)
  set(${text_out} "${block}" PARENT_SCOPE)
endfunction()

# readme_example_language(<info-word> <out>): the CMake language that builds
# an example with that info word, Python for one that the installed Python
# module runs, or "" for a language the tests cannot take. An example in
# another language needs its branch here and in ReadmeExampleTest.cmake.
function(readme_example_language info out)
  if(info STREQUAL "c")
    set(language C)
  elseif(info STREQUAL "cpp")
    set(language CXX)
  elseif(info STREQUAL "fortran")
    set(language Fortran)
  elseif(info STREQUAL "python")
    set(language Python)
  else()
    set(language "")
  endif()
  set(${out} "${language}" PARENT_SCOPE)
endfunction()
