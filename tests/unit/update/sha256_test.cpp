#include "update/sha256.h"

#include <array>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

TEST(UpdateDigest, knownValuesAndFileDigest) {
  EXPECT_EQ(update::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(update::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Larger than one read chunk, so the streamed digest must join the pieces correctly.
  const std::string big(200000, 'x');
  const auto path = std::filesystem::temp_directory_path() / ("sha256-" + std::to_string(::getpid()));
  std::ofstream(path, std::ios::binary) << big;
  auto digest = update::sha256OfFile(path.string());
  std::filesystem::remove(path);
  EXPECT_EQ(digest.error, "");
  EXPECT_EQ(digest.hex, update::sha256Hex(big));

  auto missing = update::sha256OfFile(path.string());
  EXPECT_EQ(missing.hex, "");
  EXPECT_NE(missing.error.find("no such file or directory"), std::string::npos) << missing.error;
}

TEST(UpdateDigest, announcedDigestMustBeWellFormedAndEqualIgnoringCase) {
  const std::string actual = update::sha256Hex("abc");
  std::string upper = actual;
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
      Case{"other digest", update::sha256Hex("abd"), false},
      Case{"truncated", actual.substr(0, 63), false},
      Case{"with blank", " " + actual, false},
      Case{"not hex", std::string(64, 'g'), false},
      Case{"prefix only", actual.substr(0, 8), false},
  };
  for (const auto& c : cases) EXPECT_EQ(update::digestMatches(c.announced, actual), c.matches) << c.name;
}
