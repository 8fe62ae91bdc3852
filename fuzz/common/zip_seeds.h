// The starting archives of both zip targets: small archives of every form
// the reader meets (stored and deflated entries, data descriptors, folders,
// zip64 fields it sees through and zip64 forms it refuses, encryption and
// other methods, a program before the archive, names that climb or that
// Windows reads as devices, names in GBK, a link entry, a bomb over the
// targets' 1 MiB bound, one that understates its size, a corrupt CRC).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/zip_bomb.h"
#include "support/zip_writer.h"

namespace fuzz {

inline std::vector<std::pair<std::string, std::string>> zipSeeds() {
  using testsupport::makeZip;
  using testsupport::ZipItem;
  const auto text = [](std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
  };
  std::vector<std::pair<std::string, std::string>> seeds;
  const auto add = [&](const std::string& name, std::string bytes) {
    if (!bytes.empty()) seeds.emplace_back(name, std::move(bytes));
  };
  add("deflated", makeZip({{"a.kpx", text(300)}}));
  add("stored", makeZip({{"a.kpx", text(300), true}}));
  add("folders",
      makeZip({{"readme.txt", "r"}, {"sub/", ""}, {"sub/a.kpx", text(2000)}, {"e.kpx", ""}}));
  add("climbs", makeZip({{"ok.txt", "ok"}, {"../climb.txt", "x"}}));
  add("separators", makeZip({{"dir\\win.txt", "w"}, {"/abs.txt", "a"}}));
  add("devices", makeZip({{"tool/nul.txt", "n"}, {"C:x", "c"}, {"a.kpx:s", "s"}}));
  add("empty", makeZip({}));
  {
    ZipItem deflated{"a.kpx", text(3000)};
    deflated.descriptor = true;
    ZipItem stored{"b/c.bin", text(100), true};
    stored.descriptor = true;
    add("descriptors", makeZip({deflated, stored}));
  }
  {
    ZipItem local{"a.kpx", text(500)};
    local.zip64Local = true;
    ZipItem central{"b.kpx", text(50)};
    central.zip64Central = true;
    add("zip64-entries", makeZip({local, central}));
    add("zip64-end", makeZip({{"a.kpx", text(40)}}, {"", "", true}));
  }
  {
    ZipItem encrypted{"a.kpx", text(60)};
    encrypted.flags = 1;
    ZipItem bzip2{"b.kpx", text(60)};
    bzip2.method = 12;
    bzip2.packed = "BZh91AY&SY";
    add("refused-forms", makeZip({encrypted, bzip2}));
  }
  {
    testsupport::ZipLayout layout;
    layout.prefix = "MZ" + std::string(200, '\0');
    layout.comment = "comment";
    ZipItem link{"tool/current", "../elsewhere"};
    link.madeBy = (3 << 8) | 20;
    link.external = 0120777u << 16;
    add("program-before",
        makeZip({{"tool\\\xD6\xD0\xCE\xC4.txt", "gbk"}, link, {"a.kpx", "k"}}, layout));
  }
  add("bomb", testsupport::makeZipBomb("a.kpx", 2));
  add("understated-bomb", testsupport::makeZipBomb("a.kpx", 2, 100u, {{"first.txt", "f"}}));
  {
    // A stored entry with one byte spoiled: its CRC no longer matches.
    std::string spoiled = makeZip({{"a.kpx", "PAYLOAD-" + text(400), true}});
    const std::size_t at = spoiled.find("PAYLOAD-");
    if (at != std::string::npos) spoiled[at + 50] ^= 0x20;
    add("spoiled-crc", spoiled);
  }
  return seeds;
}

}  // namespace fuzz
