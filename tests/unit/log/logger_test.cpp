/*
 * Tests the debug logger at two levels: the pure helpers formatLogRecord, logNeedsRotation and
 * rotatedLogPath, and a Logger writing real files in a temporary folder made for each test. The
 * file tests use a 100-byte limit and nine-character messages, so every record is 30 bytes and the
 * rotation points can be counted. isRecord checks each line's shape and message without knowing
 * the time it was written. Rotation moves the full log to its name with .1 appended, replacing any
 * earlier one. A second Logger on the same path must follow that move rather than rotate again.
 */
#include "log/logger.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process.h"

TEST(Logger, recordFormat) {
  // tm counts years from 1900 and months from zero, so these fields mean 2026/01/05, which the
  // records show zero-padded.
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  struct Case {
    const char* message;
    const char* record;
  };
  // A message's own final line end is not doubled, an inner line end is written as is with no date
  // on the second line, and an empty message still gets the date, a space and a line end.
  constexpr std::array cases{
      Case{"hello", "2026/01/05 07:03:09 hello\n"},
      Case{"ends with line end\n", "2026/01/05 07:03:09 ends with line end\n"},
      Case{"first\nsecond\n", "2026/01/05 07:03:09 first\nsecond\n"},
      Case{"", "2026/01/05 07:03:09 \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(logging::formatLogRecord(t, c.message), c.record) << c.message;
}

TEST(Logger, rotationDecision) {
  struct Case {
    const char* name;
    std::uint64_t fileSize;
    std::uint64_t recordSize;
    bool rotate;
  };
  constexpr std::uint64_t limit = 100;
  // Per the expected values, a record that ends exactly at the limit stays, one byte more rotates,
  // a file already past the limit rotates for any record, and an empty file takes a record of any
  // size.
  constexpr std::array cases{
      Case{"room left", 60, 40, false},
      Case{"record ends exactly at the limit", 60, 40, false},
      Case{"record would pass the limit", 61, 40, true},
      Case{"file already over the limit (another instance wrote it)", 150, 1, true},
      Case{"empty file takes a record longer than the limit", 0, 500, false},
  };
  for (const auto& c : cases) EXPECT_EQ(logging::logNeedsRotation(c.fileSize, c.recordSize, limit), c.rotate) << c.name;
  EXPECT_EQ(logging::rotatedLogPath("/tmp/brimvault_client_debug.log"), "/tmp/brimvault_client_debug.log.1");
}

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each record as the logger writes it: "YYYY/MM/DD HH:MM:SS message".
bool isRecord(const std::string& line, const std::string& message) {
  // A record built from a zeroed tm gives the length and the text after the date, and the line is
  // one byte shorter because getline removed its line end. The compare starts at offset 19, the
  // space after the 19-character date, and covers that space and the message. The date digits
  // differ from the live time, so only the date's separators are checked.
  std::tm t{};
  const std::string sample = logging::formatLogRecord(t, message);
  return line.size() + 1 == sample.size() && line.compare(19, std::string::npos, sample, 19, message.size() + 1) == 0 &&
         line[4] == '/' && line[7] == '/' && line[10] == ' ' && line[13] == ':' && line[16] == ':';
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // getline drops each line end, and a final line end yields no empty extra line.
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and separate tests out of each other's
    // folders, and removing first clears anything an interrupted earlier run left behind.
    dir_ = fs::temp_directory_path() / ("logger-rotation-" + std::to_string(platform::processId()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

TEST_F(LogFolder, fullLogMovesToItsOldNameAndANewOneBegins) {
  const fs::path log = dir_ / "brimvault_client_debug.log";
  const fs::path old = dir_ / "brimvault_client_debug.log.1";
  {
    // This stale .1 must be replaced, not appended to: if it were kept, the three-line check below
    // would see four lines.
    std::ofstream stale(old, std::ios::binary);
    stale << "a rotation before this run\n";
  }
  // Each record is 20 bytes of date and time, the message and a line end: 30 bytes with these.
  logging::Logger logger(100);
  ASSERT_TRUE(logger.openFile(log.string()));
  for (const char* m : {"message-1", "message-2", "message-3", "message-4", "message-5"}) logger.write(m);
  logger.closeFile();

  // Three records fill 90 bytes; the fourth would pass 100, so it began the new file.
  const auto kept = lines(fileText(old));
  ASSERT_EQ(kept.size(), 3u) << fileText(old);
  const auto current = lines(fileText(log));
  ASSERT_EQ(current.size(), 2u) << fileText(log);
  EXPECT_TRUE(isRecord(kept[0], "message-1")) << kept[0];
  EXPECT_TRUE(isRecord(kept[2], "message-3")) << kept[2];
  EXPECT_TRUE(isRecord(current[0], "message-4")) << current[0];
  EXPECT_TRUE(isRecord(current[1], "message-5")) << current[1];
  EXPECT_FALSE(fs::exists(dir_ / "brimvault_client_debug.log.2"));
}

TEST_F(LogFolder, aSecondInstanceFollowsTheRotationOfTheFirst) {
  // Two instances append to one log; the first rotates it, the second must move to the new file
  // rather than rotate again and throw away what the first kept.
  const fs::path log = dir_ / "brimvault_client_debug.log";
  logging::Logger first(100);
  logging::Logger second(100);
  ASSERT_TRUE(first.openFile(log.string()));
  ASSERT_TRUE(second.openFile(log.string()));
  // After these three 30-byte records the shared file holds 90 bytes, so first-3 would bring it to
  // 120.
  first.write("first-1..");
  second.write("second-1.");
  first.write("first-2..");
  first.write("first-3..");   // rotates: the three records before it go to .1
  second.write("second-2.");  // its file is now .1 and full: it follows to the new file
  first.closeFile();
  second.closeFile();

  const auto kept = lines(fileText(dir_ / "brimvault_client_debug.log.1"));
  const auto current = lines(fileText(log));
  ASSERT_EQ(kept.size(), 3u) << fileText(dir_ / "brimvault_client_debug.log.1");
  ASSERT_EQ(current.size(), 2u) << fileText(log);
  EXPECT_TRUE(isRecord(kept[1], "second-1.")) << kept[1];
  EXPECT_TRUE(isRecord(current[0], "first-3..")) << current[0];
  EXPECT_TRUE(isRecord(current[1], "second-2.")) << current[1];
}
