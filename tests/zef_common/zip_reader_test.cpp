// The zip reader on archives made in memory: the forms it reads, the forms
// it refuses with a reason, and the damage it must notice.
#include "zef_common/zip_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/zip_writer.h"

namespace {

using testsupport::makeZip;
using testsupport::ZipItem;
using testsupport::ZipLayout;

// Builds archives with makeZip, walks them through the reader and compares names, bytes and error
// texts. readAll turns a walk into rows and readOne narrows that to a single entry, so the table
// tests need no reader of their own. Damage is made in two ways: through the fields of a ZipItem
// before writing, or by patching bytes at fixed header offsets afterwards. The last two tests
// drive the reader directly, to watch when its callbacks run.
std::string pattern(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  // The i / 251 term shifts the sequence as it goes on, so the data does not simply repeat every
  // 256 bytes and a misplaced block shows up in a comparison.
  for (std::size_t i = 0; i < size; ++i)
    s[i] = static_cast<char>((i * 7 + seed * 13 + i / 251) & 0xFF);
  return s;
}

// The span is a view that owns nothing: the string must stay alive and unchanged for as long as
// the span is used.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct Read {
  std::string name;
  std::string data;
  std::string error;  // empty when the entry was read whole
};

// Every entry in order; the walk's own failure, if any, as a last row with
// an empty name.
ZEF_Result<std::vector<Read>> readAll(const std::string& archive) {
  // Failures come out at three levels: an archive that does not open fails the whole result, a
  // failed next() ends the walk with a nameless row, and a failed read() marks its own row while
  // the walk goes on.
  ZEF_Result<ZEF_ZipReader> reader = ZEF_ZipReader::openMemory(bytesOf(archive));
  if (!reader) return ZEF_Failure{reader.error()};
  std::vector<Read> out;
  while (!reader->atEnd()) {
    ZEF_Result<ZEF_ZipEntry> entry = reader->next();
    if (!entry) {
      out.push_back({"", "", entry.error()});
      break;
    }
    Read r{entry->name, "", ""};
    ZEF_Result<void> done = reader->read(*entry, [&](std::span<const std::uint8_t> piece) {
      r.data.append(reinterpret_cast<const char*>(piece.data()), piece.size());
      return true;
    });
    // Bytes that arrived before the failure stay in the row, so tests can check how much was
    // handed on.
    if (!done) r.error = done.error();
    out.push_back(std::move(r));
  }
  return out;
}

// The one entry's error (empty when it was read), and its bytes.
Read readOne(const std::string& archive) {
  // Folds every outcome into one Read, so a caller can search one error field whether the archive
  // or the entry was refused.
  ZEF_Result<std::vector<Read>> all = readAll(archive);
  if (!all) return {"", "", "archive: " + all.error()};
  if (all->size() != 1) return {"", "", "not one entry"};
  return all->front();
}

TEST(ZipReader, ReadsTheFormsWritersMake) {
  const std::string big = pattern(200000);
  struct Case {
    const char* what;
    std::vector<ZipItem> items;
    ZipLayout layout;
  };
  std::vector<Case> cases;
  cases.push_back({"deflated and stored", {{"a.bin", big}, {"b.bin", big, true}}, {}});
  {
    ZipItem deflated{"a.bin", big};
    deflated.descriptor = true;
    ZipItem stored{"b.bin", big, true};
    stored.descriptor = true;
    cases.push_back({"with data descriptors", {deflated, stored}, {}});
  }
  {
    // A writer that streams puts zip64 sizes in the local header; the
    // central one holds the real ones.
    ZipItem item{"a.bin", big};
    item.zip64Local = true;
    cases.push_back({"zip64 sizes in the local header only", {item}, {}});
  }
  // The comment contains the end record's own signature. A search from the back that took the
  // first match would read comment text as the end record.
  cases.push_back({"after a program and before a comment",
                   {{"a.bin", big}, {"b.bin", "b"}},
                   {std::string(5000, 'M'), "a comment PK\x05\x06 with a signature in it"}});
  cases.push_back(
      {"empty entries and folders", {{"dir/", ""}, {"e.txt", ""}, {"s.txt", "", true}}, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZEF_Result<std::vector<Read>> all = readAll(makeZip(c.items, c.layout));
    ASSERT_TRUE(all) << all.error();
    // Must stop the test on a mismatch, because the loop below indexes the rows by the item count.
    ASSERT_EQ(all->size(), c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ((*all)[i].name, c.items[i].name);
      EXPECT_EQ((*all)[i].error, "");
      EXPECT_EQ((*all)[i].data, c.items[i].data);
    }
  }
  // An archive without entries is valid: it opens and yields no rows, which is not a failure.
  ZEF_Result<std::vector<Read>> none = readAll(makeZip({}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ZipReader, RefusesFormsItDoesNotReadWithAReason) {
  struct Case {
    const char* what;
    std::string archive;
    std::string reason;
  };
  std::vector<Case> cases;
  {
    ZipItem item{"a.bin", "secret"};
    // Bit 0 of the flags marks an entry as encrypted.
    item.flags = 1;
    cases.push_back({"encrypted", makeZip({item}), "is encrypted"});
  }
  for (const std::uint16_t method : {1, 12, 14, 93, 99}) {
    ZipItem item{"a.bin", "data"};
    item.method = method;
    // The refusal must come from the method number, so the packed bytes need not be real data of
    // that method.
    item.packed = "????";
    cases.push_back(
        {"another method", makeZip({item}), "is compressed with method " + std::to_string(method)});
  }
  {
    ZipItem item{"a.bin", "data"};
    // Zip64 sizes are refused here in the central header, while the test above accepts them in the
    // local one.
    item.zip64Central = true;
    cases.push_back({"zip64 entry", makeZip({item}), "is in zip64 form"});
  }
  cases.push_back(
      {"zip64 archive", makeZip({{"a.bin", "data"}}, {"", "", true}), "is a zip64 archive"});
  {
    std::string archive = makeZip({{"a.bin", "data"}});
    // Without an archive comment the end record is the last 22 bytes, and its disk number sits at
    // offset 4.
    archive[archive.size() - 22 + 4] = 1;  // the end record's disk number
    cases.push_back({"several disks", archive, "spans several disks"});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read r = readOne(c.archive);
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    EXPECT_EQ(r.data, "");
  }
}

// Spoils one archive of one entry ("a.bin", 5000 bytes) at a time.
struct Damage {
  const char* what;
  // Built when its row runs. The lambdas capture the test's locals by reference, so they must not
  // outlive the test.
  std::function<std::string()> archive;
  const char* reason;
};

// Gives the first match from the front, so it finds the intended header only if the bytes before
// it do not hold the same signature.
std::size_t find(const std::string& archive, const char* signature) {
  return archive.find(std::string(signature, 4));
}

// Lowest byte first: 0x10000 is stored as 00 00 01 00. The four bytes from "at" must lie inside
// the string, since nothing checks it here.
void putLe32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(ZipReader, NoticesDamage) {
  const std::string data = pattern(5000);
  const std::string deflated = testsupport::zipdetail::deflateRaw(data);
  std::vector<Damage> cases = {
      {"a wrong CRC",
       [&] {
         ZipItem item{"a.bin", data};
         item.crc = testsupport::zipCrc(data) ^ 1;
         return makeZip({item});
       },
       "fails its CRC check"},
      {"a byte spoiled in stored data",
       [&] {
         std::string a = makeZip({{"a.bin", data, true}});
         // Skips the 30-byte local header and the 5-byte name, then goes 2500 bytes into the data.
         // The entry is stored, so no decompressor can trip over the change first; the CRC has to
         // find it.
         a[30 + 5 + 2500] ^= 0x20;
         return a;
       },
       "fails its CRC check"},
      {"deflated data cut short",
       [&] {
         ZipItem item{"a.bin", data};
         item.packed = deflated.substr(0, deflated.size() / 2);
         return makeZip({item});
       },
       "ends early"},
      {"deflated data that is not deflate",
       [&] {
         ZipItem item{"a.bin", data};
         // The first three bits, all ones, announce a final block of the reserved type 3, so the
         // stream is invalid from its start.
         item.packed = std::string(300, '\xFF');
         return makeZip({item});
       },
       "corrupt compressed data"},
      {"bytes after the deflate stream's end",
       [&] {
         ZipItem item{"a.bin", data};
         item.packed = deflated + "trailing";
         return makeZip({item});
       },
       "compressed size larger than its compressed data"},
      {"a stored entry whose sizes differ",
       [&] {
         ZipItem item{"a.bin", data, true};
         item.size = 4000;
         return makeZip({item});
       },
       "sizes differ"},
      {"a size the data exceeds",
       [&] {
         ZipItem item{"a.bin", data};
         item.size = 4000;
         return makeZip({item});
       },
       "holds more than the 4000 bytes"},
      {"a size the data falls short of",
       [&] {
         ZipItem item{"a.bin", data};
         item.size = 6000;
         return makeZip({item});
       },
       "fewer than the 6000"},
      {"a local header that gives another size",
       [&] {
         ZipItem item{"a.bin", data};
         // Changes the local header alone; the central one still says 5000.
         item.localSize = 4999;
         return makeZip({item});
       },
       "local header that disagrees"},
      {"a local header that gives another method",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         // Offset 8 is the method in the local header. Zero means stored, while the directory
         // still says deflated.
         a[8] = 0;
         return a;
       },
       "local header that disagrees"},
      {"no local header where the directory points",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         a[0] = 'X';
         return a;
       },
       "no local header"},
      {"a local offset past the data",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         // Offset 42 of a central header holds the position of the local header.
         putLe32(a, find(a, "PK\x01\x02") + 42, 0x7FFFFFF0);
         return a;
       },
       "no local header"},
      {"a compressed size past the archive's end",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         // Both headers get the same compressed size, so they agree and the check against the
         // archive's end is the one that fails.
         putLe32(a, 18, 0x7FFFFFF0);
         putLe32(a, find(a, "PK\x01\x02") + 20, 0x7FFFFFF0);
         return a;
       },
       "runs past the end of the archive"},
      {"a directory that announces more entries than it holds",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         // Sets the entry count for this disk and the total alike. Entry 1 still reads well; the
         // failure comes from the second next().
         a[a.size() - 22 + 8] = 2;
         a[a.size() - 22 + 10] = 2;
         return a;
       },
       "entry 2 of the archive's directory lies past the directory's end"},
      {"a directory header without its signature",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         a[find(a, "PK\x01\x02") + 2] = 'X';
         return a;
       },
       "no header signature"},
      {"a directory that lies past the end record",
       [&] {
         std::string a = makeZip({{"a.bin", data}});
         // Offset 12 of the end record is the directory's size; 65536 bytes cannot fit before the
         // record in this small archive.
         putLe32(a, a.size() - 22 + 12, 0x10000);
         return a;
       },
       "lies past its end record"},
      {"no end record",
       [&] {
         return makeZip({{"a.bin", data}}).substr(0, 200);
       },
       "is not a zip archive"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    ZEF_Result<std::vector<Read>> all = readAll(c.archive());
    std::string error = all ? "" : all.error();
    std::string got;
    if (all)
      for (const Read& r : *all) {
        // Rows that read well leave the error alone, so a good first entry does not hide a later
        // failure.
        if (!r.error.empty()) error = r.error;
        got += r.data;
      }
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // Never more than the header's size is handed on, whatever the data holds.
    EXPECT_LE(got.size(), 6000u);
  }
}

TEST(ZipReader, ASinkThatRefusesStopsTheRead) {
  const std::string archive = makeZip({{"a.bin", pattern(300000)}});
  ZEF_Result<ZEF_ZipReader> reader = ZEF_ZipReader::openMemory(bytesOf(archive));
  ASSERT_TRUE(reader);
  ZEF_Result<ZEF_ZipEntry> entry = reader->next();
  ASSERT_TRUE(entry);
  int pieces = 0;
  bool opened = false;
  // The sink takes the first piece and refuses the second, so the entry must be large enough to
  // arrive in at least two. The count of 2 shows that nothing is offered after a refusal.
  ZEF_Result<void> done = reader->read(
      *entry, [&](std::span<const std::uint8_t>) { return ++pieces < 2; }, [&] { opened = true; });
  EXPECT_TRUE(opened);
  EXPECT_EQ(pieces, 2);
  EXPECT_NE(done.error().find("could not be written"), std::string::npos) << done.error();
  // The entry counts as passed although its read failed, and next() at the end is an error, not an
  // empty entry.
  EXPECT_TRUE(reader->atEnd());
  EXPECT_FALSE(reader->next());
}

TEST(ZipReader, ARefusedEntryIsNeverOpened) {
  ZipItem item{"a.bin", "x"};
  item.flags = 1;
  const std::string archive = makeZip({item});
  ZEF_Result<ZEF_ZipReader> reader = ZEF_ZipReader::openMemory(bytesOf(archive));
  ASSERT_TRUE(reader);
  ZEF_Result<ZEF_ZipEntry> entry = reader->next();
  ASSERT_TRUE(entry);
  bool opened = false;
  // next() still describes the encrypted entry; read() refuses it before the opening callback. A
  // caller that creates its output file in that callback therefore leaves none behind.
  EXPECT_FALSE(reader->read(
      *entry, [](std::span<const std::uint8_t>) { return true; }, [&] { opened = true; }));
  EXPECT_FALSE(opened);
}

}  // namespace
