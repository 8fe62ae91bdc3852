# A command-mode block write of the disk machine, alone and into the simulator.
set(BENCH_LIBS platform_sim machine_disk machine package zef_common)
