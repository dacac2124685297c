# SM_SANITIZE=ON builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer; the whole test suite must pass that way too.
option(SM_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(SM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
