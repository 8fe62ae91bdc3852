#include "zef_common/nolink_file.h"

#include <utility>

#include "zef_common/path_text.h"

std::string ZEF_NoLink_describe(ZEF_NoLinkError error, const std::filesystem::path& file) {
  const std::string name = ZEF_Path_toUtf8(file.filename());
  switch (error) {
    case ZEF_NoLinkError::none:
      return name + " is usable";
    case ZEF_NoLinkError::missing:
      return name + " is missing";
    case ZEF_NoLinkError::link:
      return name + " is a link: refused";
    case ZEF_NoLinkError::notRegular:
      return name + " is not a plain file: refused";
    case ZEF_NoLinkError::failed:
      break;
  }
  return name + " cannot be opened";
}

ZEF_NoLinkFile ZEF_NoLinkFile::openRead(const std::filesystem::path& file, ZEF_NoLinkError* why) {
  return ZEF_NoLinkFile(ZEF_OsFile_openNoLink(file, false, why));
}

ZEF_NoLinkFile ZEF_NoLinkFile::create(const std::filesystem::path& file, ZEF_NoLinkError* why) {
  return ZEF_NoLinkFile(ZEF_OsFile_openNoLink(file, true, why));
}

bool ZEF_NoLinkFile::writeAll(const void* data, std::size_t length) {
  return file_.writeAll(data, length);
}

std::optional<std::vector<std::uint8_t>> ZEF_NoLinkFile::read(std::size_t limit) {
  if (!file_.isOpen()) return std::nullopt;
  std::vector<std::uint8_t> bytes(limit);
  std::size_t got = 0;
  while (got < limit) {
    const std::int64_t n = file_.read(bytes.data() + got, limit - got);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::uint64_t> ZEF_NoLinkFile::size() const { return file_.size(); }

bool ZEF_NoLinkFile::syncAndDropCache() { return file_.syncAndDropCache(); }

bool ZEF_NoLinkFile::close() { return file_.close(); }

int ZEF_NoLink_isFile(const std::filesystem::path& file) {
  return ZEF_NoLinkFile::openRead(file).isOpen() ? 1 : 0;
}

std::optional<std::vector<std::uint8_t>> ZEF_NoLink_readHead(const std::filesystem::path& file,
                                                             std::size_t limit,
                                                             ZEF_NoLinkError* why) {
  ZEF_NoLinkFile handle = ZEF_NoLinkFile::openRead(file, why);
  if (!handle.isOpen()) return std::nullopt;
  return handle.read(limit);
}
