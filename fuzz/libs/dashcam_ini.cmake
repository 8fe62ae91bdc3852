# The dashcam kind's readers.
set(FUZZ_LIBS machine_ait machine)
