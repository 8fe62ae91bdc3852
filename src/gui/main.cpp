// tarnlo: the desktop program (program.h).
#include "gui/program.h"

int main(int argc, char** argv) { return ZEF_Tarnlo_main(argc, argv); }
