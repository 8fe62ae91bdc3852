# The disk machine reads the drive's files.
set(FUZZ_LIBS machine_disk)
