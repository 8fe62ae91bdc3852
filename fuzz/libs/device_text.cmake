# The device texts are parsed in the application layer.
set(FUZZ_LIBS app)
