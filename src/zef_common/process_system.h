// What process.cpp shares with the system's side of a program's start
// (only the process*.cpp files include this).
#pragma once

// "CreateProcess[code] error!" to the installed notice, or to the log.
void ZEF_Process_giveStartFailureNotice(long code);
