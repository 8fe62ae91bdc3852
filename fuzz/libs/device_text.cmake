# The device texts are read by the kinds' records of the composition root.
set(FUZZ_LIBS hosts)
