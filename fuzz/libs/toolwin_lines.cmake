# The helper protocol of the tool-window backend.
set(FUZZ_LIBS platform_toolwindow)
