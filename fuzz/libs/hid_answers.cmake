# The HID machine, read through the device simulator.
set(FUZZ_LIBS machine_hid platform_sim)
