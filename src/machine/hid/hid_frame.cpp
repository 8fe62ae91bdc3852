/*
 * Turns command parameters into the bytes of a frame and received bytes back into fields. The
 * sending side calls ZEF_HidFrame_make. The receiving side calls ZEF_HidFrame_fromPayload, which
 * accepts any bytes, so ZEF_HidFrame_isValid has to pass before the getters mean anything. Fields
 * such as A at offset 2 are not word aligned, so all access goes through the little-endian
 * helpers.
 */
#include "machine/hid/hid_frame.h"

#include <algorithm>

#include "zef_common/bytes.h"
#include "zef_common/mem.h"

using zef::bytes::le32;
using zef::bytes::setLe32;
using zef::bytes::setU8;
using zef::bytes::u8;

ZEF_HidFrame ZEF_HidFrame_make(std::uint8_t command, std::uint32_t a, std::uint32_t b,
                               std::uint32_t c, std::uint8_t option, std::uint32_t d) {
  ZEF_HidFrame f;
  std::span<std::uint8_t> s(f.bytes);
  setU8(s, ZEF_HidFrame::kCommandAt, command);
  setU8(s, ZEF_HidFrame::kLengthAt, ZEF_HidFrame::kCovered);
  setLe32(s, ZEF_HidFrame::kAAt, a);
  setLe32(s, ZEF_HidFrame::kBAt, b);
  setLe32(s, ZEF_HidFrame::kCAt, c);
  setU8(s, ZEF_HidFrame::kOptionAt, option);
  setLe32(s, ZEF_HidFrame::kDAt, d);
  setLe32(s, ZEF_HidFrame::kTagAt, ZEF_HidFrame::kTag);
  // Comes last because the sum runs over the fields set above. Command 0xF7 with all parameters 0
  // gives 247 + 23 + 280 for the four tag bytes = 550.
  setLe32(s, ZEF_HidFrame::kChecksumAt, ZEF_HidFrame_sum(f));
  return f;
}

ZEF_HidFrame ZEF_HidFrame_fromPayload(std::span<const std::uint8_t> payload) {
  ZEF_HidFrame f;
  // A full 64-byte payload is cut to 27. An empty one leaves a zero length byte, which
  // ZEF_HidFrame_isValid refuses.
  std::copy_n(payload.begin(), std::min(payload.size(), ZEF_HidFrame::kSize), f.bytes.begin());
  return f;
}

std::uint32_t ZEF_HidFrame_sum(const ZEF_HidFrame& frame) {
  return ZEF_Mem_byteSum(frame.bytes.data(), ZEF_HidFrame::kCovered);
}

bool ZEF_HidFrame_isValid(const ZEF_HidFrame& frame) {
  return u8(frame.bytes, ZEF_HidFrame::kLengthAt) == ZEF_HidFrame::kCovered &&
         ZEF_HidFrame_tag(frame) == ZEF_HidFrame::kTag &&
         ZEF_HidFrame_checksum(frame) == ZEF_HidFrame_sum(frame);
}

std::uint8_t ZEF_HidFrame_command(const ZEF_HidFrame& f) {
  return u8(f.bytes, ZEF_HidFrame::kCommandAt);
}
std::uint32_t ZEF_HidFrame_a(const ZEF_HidFrame& f) { return le32(f.bytes, ZEF_HidFrame::kAAt); }
std::uint32_t ZEF_HidFrame_b(const ZEF_HidFrame& f) { return le32(f.bytes, ZEF_HidFrame::kBAt); }
std::uint32_t ZEF_HidFrame_c(const ZEF_HidFrame& f) { return le32(f.bytes, ZEF_HidFrame::kCAt); }
std::uint8_t ZEF_HidFrame_option(const ZEF_HidFrame& f) {
  return u8(f.bytes, ZEF_HidFrame::kOptionAt);
}
std::uint32_t ZEF_HidFrame_d(const ZEF_HidFrame& f) { return le32(f.bytes, ZEF_HidFrame::kDAt); }
std::uint32_t ZEF_HidFrame_tag(const ZEF_HidFrame& f) {
  return le32(f.bytes, ZEF_HidFrame::kTagAt);
}
std::uint32_t ZEF_HidFrame_checksum(const ZEF_HidFrame& f) {
  return le32(f.bytes, ZEF_HidFrame::kChecksumAt);
}
// The field starts at byte 23, just behind the covered bytes, so storing it does not change the
// sum.
void ZEF_HidFrame_setChecksum(ZEF_HidFrame& f, std::uint32_t checksum) {
  setLe32(f.bytes, ZEF_HidFrame::kChecksumAt, checksum);
}
