# Warnings for every target of the project; the presets that CI builds make
# them errors.
option(TARNLO_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra)
if(TARNLO_WERROR)
  add_compile_options(-Werror)
endif()

# Sanitizer build: the asan preset sets TARNLO_SANITIZE.
option(TARNLO_SANITIZE "Build with AddressSanitizer and UBSan" OFF)
if(TARNLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
