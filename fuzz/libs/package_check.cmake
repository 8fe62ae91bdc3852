# The check asks each kind's layout.
set(FUZZ_LIBS machine_hid machine_disk machine_ait)
