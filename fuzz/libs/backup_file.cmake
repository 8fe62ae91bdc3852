# The backup file's reader and writer live in the machine library.
set(FUZZ_LIBS machine)
