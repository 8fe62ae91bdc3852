# The simulators' option texts.
set(FUZZ_LIBS platform_sim)
