# The update index reader lives in the app library.
set(FUZZ_LIBS app)
