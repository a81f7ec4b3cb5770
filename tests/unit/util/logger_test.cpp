/*
 * Checks the text of one log record made from a broken-down time and a message.
 */
#include "util/logger.h"

#include <array>

#include <gtest/gtest.h>

TEST(Logger, recordFormat) {
  // tm_year counts from 1900 and tm_mon from 0; single-digit fields are printed zero-padded.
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
  // A record always ends in one newline: none is added after a trailing one, inner newlines stay,
  // and an empty message keeps the space after the time.
  constexpr std::array cases{
      Case{"hello", "2026/01/05 07:03:09 hello\n"},
      Case{"ends with line end\n", "2026/01/05 07:03:09 ends with line end\n"},
      Case{"first\nsecond\n", "2026/01/05 07:03:09 first\nsecond\n"},
      Case{"", "2026/01/05 07:03:09 \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(util::formatLogRecord(t, c.message), c.record) << c.message;
}
