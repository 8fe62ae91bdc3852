/*
 * Keeps the region names in GBK and pinyin, built once from kRegions, and answers lookups by
 * region number. The position in kRegions is that number, so reordering the rows would change
 * which region each index means. Stored names are compared with the GBK slots, while the
 * preselection uses only the profile's bytes and the given sizes under the same numbering.
 */
#include "package/region_table.h"

#include <algorithm>

#include "package/program_entry.h"
#include "zef_common/text_codec.h"

namespace {

struct RegionText {
  std::string_view utf8;
  std::string_view pinyin;
};

// The pinyin labels are the devices' own spellings, kept as they are.
constexpr std::array<RegionText, kZEF_RegionCount> kRegions = {{
    {"北京", "beijing"},        {"上海", "shanghai"}, {"天津", "tianjin"},  {"重庆", "chongqing"},
    {"黑龙江", "heilongjiang"}, {"吉林", "jilin"},    {"辽宁", "liaoning"}, {"内蒙古", "neimenggu"},
    {"河北", "hebei"},          {"山西", "shanxi"},   {"陕西", "sanxi"},    {"山东", "shandong"},
    {"新疆", "xinjiang"},       {"西藏", "xizang"},   {"青海", "qinghai"},  {"甘肃", "gansu"},
    {"宁夏", "ningxia"},        {"河南", "henan"},    {"江苏", "jiangxu"},  {"湖北", "hubei"},
    {"浙江", "zhejiang"},       {"安徽", "anhui"},    {"福建", "fujian"},   {"江西", "jiangxi"},
    {"湖南", "hunan"},          {"贵州", "guizhou"},  {"四川", "sichuan"},  {"广东", "guangdong"},
    {"云南", "yunnan"},         {"广西", "guangxi"},  {"海南", "hainan"},   {"香港", "xianggang"},
    {"澳门", "aomen"},          {"台湾", "taiwan"},
}};

// The table starts zeroed and at most slot size - 1 bytes are copied, so each slot ends in a zero
// that slotText can find.
std::array<ZEF_Region, kZEF_RegionCount> buildTable() {
  std::array<ZEF_Region, kZEF_RegionCount> table{};
  for (std::size_t r = 0; r < kRegions.size(); ++r) {
    const std::string gbk = ZEF_Text_utf8ToGbk(kRegions[r].utf8);
    // Every name fits its slot with room for the terminating zero.
    std::copy_n(gbk.begin(), std::min(gbk.size(), kZEF_RegionSlotSize - 1),
                table[r].gbkName.begin());
    const std::string_view p = kRegions[r].pinyin;
    std::copy_n(p.begin(), std::min(p.size(), kZEF_RegionSlotSize - 1), table[r].pinyin.begin());
  }
  return table;
}

std::string_view slotText(const char* p, std::size_t size) {
  return std::string_view(p, std::find(p, p + size, '\0') - p);
}

std::uint8_t foldAscii(std::uint8_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

const std::array<ZEF_Region, kZEF_RegionCount>& ZEF_Region_table() {
  // Built on the first call and kept until the program ends, so the views handed out by the name
  // lookups stay valid.
  static const std::array<ZEF_Region, kZEF_RegionCount> table = buildTable();
  return table;
}

std::string_view ZEF_Region_gbkName(std::size_t r) {
  if (r >= kZEF_RegionCount) return {};
  const auto& slot = ZEF_Region_table()[r].gbkName;
  return slotText(reinterpret_cast<const char*>(slot.data()), slot.size());
}

std::string ZEF_Region_utf8Name(std::size_t r) {
  if (r >= kZEF_RegionCount) return {};
  return ZEF_Text_gbkToUtf8(ZEF_Region_gbkName(r));
}

std::string_view ZEF_Region_pinyin(std::size_t r) {
  if (r >= kZEF_RegionCount) return {};
  const auto& slot = ZEF_Region_table()[r].pinyin;
  return slotText(slot.data(), slot.size());
}

bool ZEF_Region_nameMatches(std::span<const std::uint8_t> storedName, std::size_t r) {
  const std::string_view want = ZEF_Region_gbkName(r);
  // An index out of range or an empty slot matches nothing; otherwise an all-zero stored name
  // would count as equal to it.
  if (want.empty()) return false;
  // A name that fills its whole field has no zero and is taken at full length.
  const auto end = std::find(storedName.begin(), storedName.end(), std::uint8_t{0});
  const std::span<const std::uint8_t> have(storedName.begin(), end);
  if (have.size() != want.size()) return false;
  for (std::size_t i = 0; i < have.size(); ++i) {
    const auto w = static_cast<std::uint8_t>(want[i]);
    // Folding byte by byte would take 81 41 and 81 61 for the same character, since 41 and 61 are
    // A and a. Pairs are therefore compared exactly. A lead byte in last place has no partner and
    // falls through to the single-byte test, which leaves it unfolded.
    if (have[i] >= 0x81 && i + 1 < have.size()) {
      // A double-byte character: its trail byte may look like a letter.
      if (have[i] != w || have[i + 1] != static_cast<std::uint8_t>(want[i + 1])) return false;
      ++i;
      continue;
    }
    if (foldAscii(have[i]) != foldAscii(w)) return false;
  }
  return true;
}

std::array<std::int32_t, kZEF_RegionCount> ZEF_Region_preselect(
    const ProgramEntry* profile, std::span<const std::uint32_t, kZEF_RegionCount> sizes,
    std::uint32_t limit) {
  std::array<std::int32_t, kZEF_RegionCount> marks{};
  if (profile == nullptr) return marks;
  const auto bytes = profile->regionPreselect();
  // A profile with every byte set preselects nothing, just like one with none set.
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; })) return marks;
  // Summed in 64 bits, as 34 shares of up to 0xFFFFFFFF each would wrap in 32.
  std::uint64_t total = 0;
  for (std::size_t r = 0; r < kZEF_RegionCount; ++r) {
    if (bytes[r] == 0) continue;
    marks[r] = 1;
    total += sizes[r];
  }
  // All or nothing: marked sizes of 100 and 200 against a limit of 250 clear both marks, while a
  // total equal to the limit keeps them.
  if (total > limit) marks.fill(0);
  return marks;
}
