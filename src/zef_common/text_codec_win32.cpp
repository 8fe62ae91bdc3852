#include <windows.h>

#include <algorithm>
#include <string>

#include "zef_common/text_codec.h"

// Code page 936 through the system's tables, one character at a time, so that what has no
// counterpart becomes "?" exactly where the Linux build's iconv GBK gives one: a GBK byte that
// starts no valid pair is dropped alone, a lead byte cut off at the end gives one "?", and one
// unconvertible or malformed UTF-8 sequence gives one "?". The user-defined areas, which code
// page 936 maps into the private use area and GBK leaves unmapped, are unconvertible both ways.

namespace {

constexpr UINT kGbk = 936;

bool privateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

bool isGbkLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
bool isGbkTrail(unsigned char b) { return b >= 0x40 && b <= 0xFE && b != 0x7F; }

// One UTF-16 unit (never a surrogate here: GBK lies in the BMP) as UTF-8.
void appendUtf8(std::string& out, wchar_t c) {
  char bytes[4];
  const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
  out.append(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The one character of `bytes` (one or two GBK bytes), or 0 when it has none.
wchar_t gbkCharacter(const char* bytes, int length) {
  wchar_t wide[2];
  const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
  if (n != 1 || privateUse(wide[0])) return 0;
  return wide[0];
}

// The GBK bytes of one character, or none.
std::string gbkBytes(char32_t c) {
  if (c >= 0x10000 || privateUse(c)) return {};  // GBK has nothing beyond the BMP
  const wchar_t wide = static_cast<wchar_t>(c);
  char bytes[4];
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes,
                                    nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return {};
  return std::string(bytes, static_cast<std::size_t>(n));
}

// The length of the UTF-8 sequence that lead starts (1 for a byte that starts none).
std::size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// The length of the form a lead byte begins by the older, wider UTF-8 (up to six bytes), which
// is how iconv tells a sequence cut off at the end of the text from a malformed one.
std::size_t startedLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xF8 && lead <= 0xFB) return 5;
  if (lead >= 0xFC && lead <= 0xFD) return 6;
  return 1;
}

// Whether byte k of a sequence led by lead may follow: the second byte's narrower ranges keep
// out overlong forms, surrogates and what lies past U+10FFFF.
bool fitsAt(unsigned char lead, std::size_t k, unsigned char b) {
  if (k == 1) {
    if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
    if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
    if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
    if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
  }
  return (b & 0xC0) == 0x80;
}

}  // namespace

std::string ZEF_Text_gbkToUtf8(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size() * 3 / 2 + 4);
  std::size_t i = 0;
  while (i < gbk.size()) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (isGbkLead(b) && i + 1 == gbk.size()) {  // cut off at the end
      out += '?';
      break;
    }
    const bool pair = isGbkLead(b) && isGbkTrail(static_cast<unsigned char>(gbk[i + 1]));
    const wchar_t c = gbkCharacter(gbk.data() + i, pair ? 2 : 1);
    if (c == 0) {
      out += '?';
      ++i;
      continue;
    }
    appendUtf8(out, c);
    i += pair ? 2 : 1;
  }
  return out;
}

std::string ZEF_Text_utf8ToGbk(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const std::size_t n = utf8Length(lead);
    // The continuation bytes that follow the lead, as many as the longest form it may start.
    const std::size_t longest = std::max(n, startedLength(lead));
    std::size_t continued = 1;
    while (continued < longest && i + continued < utf8.size() &&
           (static_cast<unsigned char>(utf8[i + continued]) & 0xC0) == 0x80) {
      ++continued;
    }
    if (longest > 1 && continued < longest && i + continued == utf8.size()) {  // cut off
      out += '?';
      break;
    }
    std::size_t k = 1;
    while (k < n && k < continued && fitsAt(lead, k, static_cast<unsigned char>(utf8[i + k]))) {
      ++k;
    }
    if (n == 1 || k < n) {
      // One "?" for the whole sequence when its bytes continue it, else for the lead alone.
      out += '?';
      i += n > 1 && continued >= n ? n : 1;
      continue;
    }
    char32_t c = lead & (0xFF >> (n + 1));
    for (std::size_t j = 1; j < n; ++j)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    const std::string bytes = gbkBytes(c);
    out += bytes.empty() ? std::string("?") : bytes;
    i += n;
  }
  return out;
}
