// The extraction on archives that another writer made: Python's zipfile,
// seekable (sizes in the local headers), streamed to a pipe (data
// descriptors) and with zip64 fields forced on small entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "zef_common/stream.h"
#include "zef_common/zip.h"

namespace {

namespace fs = std::filesystem;

// argv[1]: the archive; argv[2]: "seekable", "streamed" or "zip64".
constexpr char kWriter[] = R"(import io, sys, zipfile

class Pipe(io.RawIOBase):
    def __init__(self, out): self.out = out
    def writable(self): return True
    def write(self, b): return self.out.write(b)

path, form = sys.argv[1], sys.argv[2]
body = bytes((i * 7 + i // 251) & 0xFF for i in range(150000))
with open(path, 'wb') as out:
    target = Pipe(out) if form == 'streamed' else out
    with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('tool/'), b'')
        z.writestr('tool/readme.txt', b'read me', zipfile.ZIP_STORED)
        with z.open('data/Update.KPX', 'w', force_zip64=(form == 'zip64')) as f:
            f.write(body)
        z.writestr('tool\\win.txt', b'backslash')
)";

std::string body() {
  std::string s(150000, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(ZipWriters, PythonArchivesExtractAllThreeWays) {
  testsupport::TempDir dir;
  testsupport::ChildOptions onPath;
  onPath.searchPath = true;
  const fs::path script = dir.put("writer.py", std::string_view(kWriter));
  for (const char* form : {"seekable", "streamed", "zip64"}) {
    SCOPED_TRACE(form);
    const fs::path archive = dir / (std::string(form) + ".zip");
    const testsupport::ChildRun run = testsupport::runChild(
        dir.path(), {"python3", script.string(), archive.string(), form}, onPath);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const fs::path target = dir / (std::string(form) + "-all");
    ASSERT_TRUE(ZEF_Zip_extractAll(archive, target));
    EXPECT_EQ(testsupport::slurp(target / "tool/readme.txt"), "read me");
    EXPECT_EQ(testsupport::slurp(target / "data/Update.KPX"), body());
    EXPECT_EQ(testsupport::slurp(target / "tool/win.txt"), "backslash");

    const fs::path named = dir / (std::string(form) + ".kpx");
    ASSERT_TRUE(ZEF_Zip_extractNamed(archive, "update.kpx", named));
    EXPECT_EQ(testsupport::slurp(named), body());

    ZEF_StreamPtr memory(ZEF_Stream_openMemory(nullptr, 0, ZEF_STREAM_WRITE));
    ASSERT_TRUE(ZEF_Zip_extractPackage(archive, memory.get(),
                                       [](int step, std::string_view name, std::uint64_t) {
                                         return step == 0 && name == "/Update.KPX" ? 1 : 0;
                                       }));
    EXPECT_EQ(ZEF_Stream_size(memory.get()), static_cast<std::int32_t>(body().size()));
  }
}

}  // namespace
