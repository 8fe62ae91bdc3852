// Text helpers for the fixed-size buffers that device records, status texts
// and protocol lines are built in, and the small parsers that read numbers
// and hex out of data texts. Every copy, append and format takes the
// capacity of its target, writes at most capacity - 1 characters and always
// terminates; longer texts are cut, never reported. 8-bit texts are UTF-8
// here (the "ANSI" code page of this platform); UTF-16 texts use char16_t.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "zef_common/printf_format.h"

// Character classes, for 8-bit and UTF-16 characters alike. Vertical tab and
// form feed are not blanks here.
bool ZEF_Str_isSpace(std::uint32_t c);
bool ZEF_Str_isAlnum(std::uint32_t c);
// 0..15 for a hex digit, 0 for anything else.
int ZEF_Str_hexValue(std::uint32_t c);

// 8-bit texts. The copies return 1, or 0 (target unchanged) when an argument
// is null or the capacity is 0.
int ZEF_Str_copy(std::size_t capacity, const char* source, char* target);
// At most n characters of source, stopping at its end.
int ZEF_Str_copyN(const char* source, std::size_t capacity, char* target, std::size_t n);
// Clears the buffer, then formats into at most capacity - 1 characters.
void ZEF_Str_format(char* buffer, std::size_t capacity, const char* format, ...)
    ZEF_PRINTF_FORMAT(3, 4);
// Removes trailing blanks in place; null is ignored.
void ZEF_Str_trimRight(char* text);
// Optional sign, integer part times scale, then as many fraction digits as
// the scale has decimal places (scale 1000: "12.7" gives 12700). Overflow
// wraps. Null gives 0.
std::int32_t ZEF_Str_parseScaled(const char* text, std::int32_t scale);
// Walks the first length characters (stopping at a terminator, never reading
// position length itself); each letter or digit starts a byte with the
// character after it as the low half, and other characters are skipped.
// With an odd digit count the last digit pairs with the terminator and
// becomes a high half. Letters beyond f count as 0. Stops when output is
// full; returns the bytes stored.
std::size_t ZEF_Str_hexToBytes(const char* text, std::span<std::uint8_t> output,
                               std::size_t length);

// UTF-16 texts, capacities in 16-bit units.
int ZEF_WStr_copy(std::size_t capacity, const char16_t* source, char16_t* target);
// Appends behind the text already in target until it holds capacity - 1 units.
int ZEF_WStr_append(const char16_t* source, std::size_t capacity, char16_t* target);
// Formats printf-style (the format and %s arguments are UTF-8) and appends the
// result behind the text in buffer, in the room that is left.
void ZEF_WStr_appendFormat(char16_t* buffer, std::size_t capacity, const char* format, ...)
    ZEF_PRINTF_FORMAT(3, 4);
// Optional blanks and sign, then decimal digits up to the first non-digit.
// Overflow wraps. Null gives 0.
std::int32_t ZEF_WStr_parseInt(const char16_t* text);

// Conversions between UTF-8 and UTF-16; a malformed sequence becomes U+FFFD.
std::u16string ZEF_Str_toWide(std::string_view text);
std::string ZEF_Str_toNarrow(std::u16string_view text);
