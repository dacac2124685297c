# SM_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; the whole test suite must pass that way too.
option(SM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A program that is not built with the sanitizers, such as the Python
# interpreter, must load their runtime before anything else to load a
# sanitized library: SM_SANITIZER_PRELOAD is what its LD_PRELOAD needs. The
# C++ runtime comes with it: AddressSanitizer finds the C++ throw it wraps
# only in libraries loaded at start, and an interpreter written in C loads
# libstdc++ later, with the first module that needs it.
if(SM_SANITIZE)
  foreach(runtime IN ITEMS libasan.so libstdc++.so)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND preload ${path})
  endforeach()
  string(JOIN ":" SM_SANITIZER_PRELOAD ${preload})
endif()
