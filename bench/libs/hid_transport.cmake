# The HID transport into the simulated device, with the progress sink as hook.
set(BENCH_LIBS machine machine_hid platform_sim package zef_common)
