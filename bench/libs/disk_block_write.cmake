# A command-mode block write of the disk machine.
set(BENCH_LIBS machine_disk machine package zef_common)
