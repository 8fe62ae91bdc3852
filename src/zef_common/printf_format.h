// Checks a printf-style function's format against its arguments as the C library that formats
// them reads it. mingw-w64's C++ runtime formats through its own ISO printf (%zu, %lld, %j),
// which GCC calls gnu_printf there; plain printf would check against Microsoft's older one.
#pragma once

#if defined(__MINGW32__)
#define ZEF_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#else
#define ZEF_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#endif
