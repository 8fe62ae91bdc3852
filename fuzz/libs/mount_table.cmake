# The mount table reader of the drive backend.
set(FUZZ_LIBS platform_drives)
