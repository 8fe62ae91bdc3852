// SHA-256 against the published test vectors, whole and in pieces, and the
// check of a file against an expected digest.
#include "zef_common/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::writeFile;

struct ShaCase {
  std::string input;
  std::string hex;
};

class Sha256 : public ::testing::TestWithParam<ShaCase> {};

TEST_P(Sha256, MatchesThePublishedVectors) {
  const std::string& in = GetParam().input;
  const std::vector<std::uint8_t> bytes(in.begin(), in.end());
  EXPECT_EQ(ZEF_Sha256_hex(ZEF_Sha256_of(bytes)), GetParam().hex);
  // The same in uneven pieces.
  ZEF_Sha256 sha;
  // Seven does not divide the 64-byte block, so pieces straddle block borders in the longer
  // inputs. The million bytes end in a single leftover byte (7 * 142857 = 999999). For the empty
  // input the loop does not run, and finish must work without any update.
  for (std::size_t at = 0; at < bytes.size(); at += 7) {
    sha.update(std::span(bytes).subspan(at, std::min<std::size_t>(7, bytes.size() - at)));
  }
  EXPECT_EQ(ZEF_Sha256_hex(sha.finish()), GetParam().hex);
}

// The lengths exercise the padding. 56 bytes leave no room for the 8-byte length in the first
// block, so a second is needed; 1000000 bytes fill exactly 15625 blocks, so the padding gets a
// block to itself.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256,
    ::testing::Values(
        ShaCase{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        ShaCase{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        ShaCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        ShaCase{std::string(1000000, 'a'),
                "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}));

TEST(Sha256File, ChecksAFileAgainstAnExpectedDigest) {
  TempDir tmp;
  writeFile(tmp / "f", {'a', 'b', 'c'});
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  std::string upper = abc;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(ZEF_Sha256_fileMatches(tmp / "f", abc));
  EXPECT_TRUE(ZEF_Sha256_fileMatches(tmp / "f", upper));
  EXPECT_FALSE(ZEF_Sha256_fileMatches(tmp / "f", ""));
  // Still 64 characters, but shifted by one and ending in a character that is no hex digit.
  EXPECT_FALSE(ZEF_Sha256_fileMatches(tmp / "f", abc.substr(1) + "g"));
  EXPECT_FALSE(ZEF_Sha256_fileMatches(tmp / "missing", abc));
}

}  // namespace
