// The device check: does a freshly opened device belong to this build's brand?

#include <algorithm>
#include <cstring>
#include <string_view>

#include "machine/machine_manager.h"
#include "tarnlo_settings.h"

namespace {

constexpr std::size_t kOpenClientSpaces = 21;

bool allSpaces(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// The brand code as the 4 bytes a client block carries (zero-padded).
bool carriesBrand(const ZEF_ClientBlock& field, std::string_view brand) {
  std::uint8_t code[ZEF_ClientBlock::kBrandSize] = {};
  std::memcpy(code, brand.data(), std::min(brand.size(), sizeof code));
  return std::memcmp(field.bytes.data() + ZEF_ClientBlock::kBrandAt, code, sizeof code) == 0;
}

}  // namespace

int ZEF_Machine_clientCheck(zef::machine::Machine* machine, const ZEF_ClientBlock* field) {
  const std::string_view brand = zef_settings::kBrandCode;
  // A build without a brand, and the partner brand's build, take every device.
  if (allSpaces(brand)) return 1;
  if (brand == zef_settings::kPartnerBrandCode) return 1;
  if (field == nullptr) return 1;
  if (field->isBlank()) {
    // The device is accepted whatever the write gives: it is ours from now on.
    if (machine != nullptr) (void)machine->writeClientId();
    return 1;
  }
  if (carriesBrand(*field, brand)) return 1;
  const std::string_view head(reinterpret_cast<const char*>(field->bytes.data()),
                              kOpenClientSpaces);
  return allSpaces(head) ? 1 : 0;
}
