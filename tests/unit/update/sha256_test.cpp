/*
 * Unit tests for the update digest: SHA-256 of in-memory text and of a streamed file, checked
 * against known hex results, and the comparison of an announced digest with a computed one. The
 * file case removes its scratch file right after hashing, then hashes the same path again to check
 * the error for a missing file.
 */
#include "update/sha256.h"

#include <array>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

// Published test vectors (FIPS 180-2 examples and the NIST one-million-"a" message).
constexpr const char* kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The 56-byte message leaves no room for padding and length in one block, so it takes two.
constexpr const char* kTwoBlocks = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
constexpr const char* kMillionA = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST(UpdateDigest, publishedVectorsAndFileDigest) {
  EXPECT_EQ(update::sha256Hex(""), kEmpty);
  EXPECT_EQ(update::sha256Hex("abc"), kAbc);
  EXPECT_EQ(update::sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), kTwoBlocks);
  EXPECT_EQ(update::sha256Hex(std::string(1000000, 'a')), kMillionA);

  // Larger than one read chunk, so the streamed digest must join the pieces correctly.
  const auto path = std::filesystem::temp_directory_path() / ("sha256-" + std::to_string(::getpid()));
  // One million bytes is larger than one read chunk, so the file digest has to join several
  // pieces.
  std::ofstream(path, std::ios::binary) << std::string(1000000, 'a');
  auto digest = update::sha256OfFile(path.string());
  // The file is removed before the checks, so the later call on the same path finds nothing.
  std::filesystem::remove(path);
  EXPECT_EQ(digest.error, "");
  EXPECT_EQ(digest.hex, kMillionA);

  auto missing = update::sha256OfFile(path.string());
  EXPECT_EQ(missing.hex, "");
  // The system's own words for a missing file (Windows words them by its language and version).
#ifdef _WIN32
  EXPECT_EQ(missing.error.rfind("open ", 0), 0u) << missing.error;
#else
  // On other systems the error must contain the system's text for a missing file.
  EXPECT_NE(missing.error.find("no such file or directory"), std::string::npos) << missing.error;
#endif
}

TEST(UpdateDigest, announcedDigestMustBeWellFormedAndEqualIgnoringCase) {
  const std::string actual = kAbc;
  std::string upper = actual;
  // The cast to unsigned char keeps std::toupper defined for every byte value.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    std::string announced;
    bool matches;
  };
  const std::array cases{
      Case{"same", actual, true},
      Case{"upper case", upper, true},
      Case{"nothing announced", "", false},
      Case{"other digest", kEmpty, false},
      Case{"truncated", actual.substr(0, 63), false},
      Case{"with blank", " " + actual, false},
      Case{"not hex", std::string(64, 'g'), false},
      Case{"prefix only", actual.substr(0, 8), false},
  };
  // A match needs exactly 64 hex characters that equal the actual digest, ignoring case. An empty,
  // truncated, padded, non-hex or prefix-only announcement fails.
  for (const auto& c : cases) EXPECT_EQ(update::digestMatches(c.announced, actual), c.matches) << c.name;
}
