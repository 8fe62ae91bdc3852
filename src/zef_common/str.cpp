/*
 * Copies, formats, parses and converts text in caller-supplied buffers, in UTF-8 and UTF-16. The
 * bounded copies measure the source only as far as the target has room, move the characters and
 * then write the terminator. Number parsing works in unsigned arithmetic and converts to signed at
 * the end. Both conversions go through single code points, with decodeUtf8 and encodeUtf8 handling
 * the UTF-8 side, and ZEF_WStr_appendFormat chains the pieces: it formats in UTF-8, widens the
 * result and appends it. No state is kept between calls.
 */
#include "zef_common/str.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Reads no unit at or past limit, so a text without a terminator yields limit itself.
std::size_t wideLength(const char16_t* text, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

bool isDigit(std::uint32_t c) { return c >= '0' && c <= '9'; }

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed input yields
// U+FFFD and consumes one byte.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  char32_t cp = 0;
  // The smallest code point that needs this sequence length. It exposes overlong forms: E0 80 80
  // decodes to 0, which is below 0x800 and so becomes U+FFFD.
  char32_t min = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // C0 and C1 are left out because they could only start overlong forms of ASCII; leads above F4
  // would pass 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (i + k >= text.size()) {
      ++i;
      return kReplacement;
    }
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 and then to
    // 0x20AC, the euro sign.
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    // Only the lead byte is skipped, so the bytes behind it are examined again and a valid
    // character among them is not lost.
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

void encodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool ZEF_Str_isSpace(std::uint32_t c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool ZEF_Str_isAlnum(std::uint32_t c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int ZEF_Str_hexValue(std::uint32_t c) {
  if (isDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return 0;
}

int ZEF_Str_copy(std::size_t capacity, const char* source, char* target) {
  if (!source || !target || capacity == 0) return 0;
  const std::size_t n = strnlen(source, capacity - 1);
  // memmove allows source and target to overlap, so a text can be shifted within its own buffer.
  std::memmove(target, source, n);
  target[n] = 0;
  return 1;
}

int ZEF_Str_copyN(const char* source, std::size_t capacity, char* target, std::size_t n) {
  if (!source || !target || capacity == 0) return 0;
  // One place is kept for the terminator: with capacity 8 and n 20 the limit is 7, with n 3 it is
  // 3.
  const std::size_t limit = n < capacity - 1 ? n : capacity - 1;
  const std::size_t count = strnlen(source, limit);
  std::memmove(target, source, count);
  target[count] = 0;
  return 1;
}

void ZEF_Str_format(char* buffer, std::size_t capacity, const char* format, ...) {
  if (!buffer || capacity == 0) return;
  // The whole buffer is zeroed, so no old bytes remain behind a shorter text. For the same reason
  // neither the format nor an argument may point into the buffer.
  std::memset(buffer, 0, capacity);
  if (!format) return;
  va_list args;
  va_start(args, format);
  if (std::vsnprintf(buffer, capacity, format, args) < 0) buffer[0] = 0;
  va_end(args);
}

void ZEF_Str_trimRight(char* text) {
  if (!text) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && ZEF_Str_isSpace(static_cast<unsigned char>(text[n - 1]))) text[--n] = 0;
}

// With scale 100, "-0.05" gives whole 0, then 0 times 10 and 5 times 1, and the sign is applied
// last for -5. Digits beyond the scale are dropped without rounding: "1.23456" at scale 1000 gives
// 1234. A scale below 10 ignores the fraction.
std::int32_t ZEF_Str_parseScaled(const char* text, std::int32_t scale) {
  if (!text) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (ZEF_Str_isSpace(*p)) ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  // Unsigned arithmetic so that an overlong number wraps instead of being undefined.
  std::uint32_t whole = 0;
  while (isDigit(*p)) whole = whole * 10u + (*p++ - '0');
  std::uint32_t value = whole * static_cast<std::uint32_t>(scale);
  std::int32_t power = scale / 10;
  if (*p == '.' && power != 0) {
    ++p;
    while (isDigit(*p) && power != 0) {
      value += static_cast<std::uint32_t>(*p++ - '0') * static_cast<std::uint32_t>(power);
      power /= 10;
    }
  }
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::size_t ZEF_Str_hexToBytes(const char* text, std::span<std::uint8_t> output,
                               std::size_t length) {
  if (!text) return 0;
  // An odd last digit pairs with the terminator; positions at or past the
  // given length are never read, so an unterminated buffer is safe too.
  const std::size_t end = strnlen(text, length);
  auto at = [&](std::size_t i) -> std::uint32_t {
    return i < end ? static_cast<unsigned char>(text[i]) : 0u;
  };
  std::size_t stored = 0;
  std::size_t i = 0;
  while (i < end && stored < output.size()) {
    const std::uint32_t c = at(i);
    if (!ZEF_Str_isAlnum(c)) {
      ++i;
      continue;
    }
    // The low half is taken whatever it is, so a separator there counts as 0. "1A F" gives 1A and
    // F0, while "1 2" gives 10 and 20.
    output[stored++] =
        static_cast<std::uint8_t>(ZEF_Str_hexValue(c) * 16 + ZEF_Str_hexValue(at(i + 1)));
    i += 2;
  }
  return stored;
}

int ZEF_WStr_copy(std::size_t capacity, const char16_t* source, char16_t* target) {
  if (!source || !target || capacity == 0) return 0;
  const std::size_t n = wideLength(source, capacity - 1);
  std::memmove(target, source, n * sizeof(char16_t));
  target[n] = 0;
  return 1;
}

int ZEF_WStr_append(const char16_t* source, std::size_t capacity, char16_t* target) {
  if (!source || !target || capacity == 0) return 0;
  std::size_t used = wideLength(target, capacity - 1);
  // used is at most capacity - 1, so this subtraction cannot wrap; a full target leaves room for 0
  // units.
  const std::size_t n = wideLength(source, capacity - 1 - used);
  std::memmove(target + used, source, n * sizeof(char16_t));
  target[used + n] = 0;
  return 1;
}

void ZEF_WStr_appendFormat(char16_t* buffer, std::size_t capacity, const char* format, ...) {
  if (!buffer || capacity == 0 || !format) return;
  const std::size_t used = wideLength(buffer, capacity - 1);
  buffer[used] = 0;
  if (used >= capacity - 1) return;
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass over a long text needs its own copy, taken
  // beforehand.
  va_list again;
  va_copy(again, args);
  char local[512];
  const int length = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  std::string text;
  if (length > 0 && static_cast<std::size_t>(length) < sizeof local) {
    text.assign(local, static_cast<std::size_t>(length));
  } else if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    // The extra one is the string's own terminator position, which vsnprintf fills with a zero.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  const std::u16string wide = ZEF_Str_toWide(text);
  ZEF_WStr_append(wide.c_str(), capacity, buffer);
}

std::int32_t ZEF_WStr_parseInt(const char16_t* text) {
  if (!text) return 0;
  while (ZEF_Str_isSpace(*text)) ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  std::uint32_t value = 0;
  while (isDigit(*text)) value = value * 10u + static_cast<std::uint32_t>(*text++ - u'0');
  // Negating while unsigned makes "-2147483648" come out exactly, although its positive value does
  // not fit a signed 32-bit integer.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::u16string ZEF_Str_toWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t cp = decodeUtf8(text, i);
    if (cp >= 0x10000) {
      // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600 after
      // the subtraction, giving D83D and DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string ZEF_Str_toNarrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a high and a low surrogate, and the extra step of i skips the second unit. A
      // surrogate without its partner falls to the next branch and becomes U+FFFD.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    encodeUtf8(cp, out);
  }
  return out;
}
