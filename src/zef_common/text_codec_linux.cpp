#include "zef_common/text_codec.h"

#include <iconv.h>
#include <cerrno>

namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with lead, so that one
// unconvertible character gives one "?" (1 for a stray byte).
std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// A GBK byte with no counterpart is dropped alone; its neighbour may start a valid pair.
std::size_t gbkSkip(std::string_view) { return 1; }

std::size_t utf8Skip(std::string_view rest) {
  const std::size_t n = utf8SequenceLength(static_cast<unsigned char>(rest[0]));
  if (n > rest.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(rest[k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

std::string convert(const char* to, const char* from, std::string_view input,
                    std::size_t (*skip)(std::string_view)) {
  std::string out;
  Converter conv(to, from);
  if (!conv.ok()) return std::string(input.size(), '?');
  out.reserve(input.size() * 3 / 2 + 4);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t r = iconv(conv.get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ: no counterpart or malformed; EINVAL: cut off at the end.
    const std::size_t n = errno == EINVAL ? inLeft : skip(std::string_view(in, inLeft));
    out += '?';
    in += n;
    inLeft -= n;
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

std::string ZEF_Text_gbkToUtf8(std::string_view gbk) {
  return convert("UTF-8", "GBK", gbk, gbkSkip);
}

std::string ZEF_Text_utf8ToGbk(std::string_view utf8) {
  return convert("GBK", "UTF-8", utf8, utf8Skip);
}
