# The whole HID stack: the manager, the HID machine and its writer, the
# transport into the simulated device, and the window's write progress.
set(BENCH_LIBS app machine_hid machine platform_sim package zef_common)
