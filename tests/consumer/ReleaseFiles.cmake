# The files a release carries name the project's version: CITATION.cff its
# version, CHANGELOG.md a section for it, and LICENSE is there.
#
# Inputs: SOURCE_DIR (the kernel's tree), VERSION (the project's version).
foreach(file IN ITEMS LICENSE CHANGELOG.md CITATION.cff)
  if(NOT EXISTS ${SOURCE_DIR}/${file})
    message(FATAL_ERROR "no ${file} in ${SOURCE_DIR}")
  endif()
endforeach()
file(STRINGS ${SOURCE_DIR}/LICENSE licence LIMIT_COUNT 1)
if(NOT licence STREQUAL "BSD 3-Clause License")
  message(FATAL_ERROR "LICENSE begins with '${licence}', not the BSD 3-Clause licence")
endif()
file(STRINGS ${SOURCE_DIR}/CITATION.cff cited REGEX "^version:")
if(NOT cited STREQUAL "version: ${VERSION}")
  message(FATAL_ERROR "CITATION.cff has '${cited}', the project is version ${VERSION}")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md sections REGEX "^## ${version_pattern}( |$)")
if(NOT sections)
  message(FATAL_ERROR "CHANGELOG.md has no section '## ${VERSION}'")
endif()
