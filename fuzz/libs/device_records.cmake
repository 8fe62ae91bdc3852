# The device records live in the machine library.
set(FUZZ_LIBS machine)
