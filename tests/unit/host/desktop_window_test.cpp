/*
 * Tests openDesktopWindow, which opens a URL in an app-mode browser window or falls back to the
 * default browser. Every outside step is replaced through a WindowLauncher. The fake records each
 * start (program and arguments) and each default-browser open in a Recorder, so the tests check
 * which path was taken and the exact argument list.
 */
#include "host/desktop_window.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "log/logger.h"

namespace {

struct Recorder {
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::vector<std::string> opened;
};

// The Recorder is captured by reference and must outlive the launcher. A delay of 0 keeps the
// tests from waiting, and the temp folder holds blanks to show that the profile path stays one
// argument.
host::WindowLauncher fakeLauncher(Recorder& rec, std::vector<std::string> browsers, bool startWorks) {
  host::WindowLauncher l;
  l.delay = std::chrono::milliseconds(0);
  l.tempDir = "/tmp/user with blanks";
  l.browsers = [browsers] { return browsers; };
  l.start = [&rec, startWorks](const std::string& exe, const std::vector<std::string>& args) {
    rec.started.emplace_back(exe, args);
    return startWorks;
  };
  l.openDefault = [&rec](const std::string& url) {
    rec.opened.push_back(url);
    return true;
  };
  return l;
}

}  // namespace

TEST(DesktopWindow, argumentsInOrderWithProfileAsOneArgument) {
  const std::vector<std::string> expected{
      "--app=http://127.0.0.1:18583",
      "--window-size=1540,940",
      "--user-data-dir=/tmp/user with blanks/brimvault_edge_profile",
      "--disable-extensions",
      "--disable-background-timer-throttling",
      "--disable-backgrounding-occluded-windows",
      "--disable-renderer-backgrounding",
  };
  Recorder rec;
  // Only the first browser in the list is started when it starts.
  host::openDesktopWindow("http://127.0.0.1:18583", fakeLauncher(rec, {"/opt/edge", "/usr/bin/chromium"}, true));
  ASSERT_EQ(rec.started.size(), 1u);
  EXPECT_EQ(rec.started[0].first, "/opt/edge");
  EXPECT_EQ(rec.started[0].second, expected);
  EXPECT_TRUE(rec.opened.empty());
}

TEST(DesktopWindow, fallsBackToDefaultBrowser) {
  struct Case {
    const char* name;
    std::vector<std::string> browsers;
    bool startWorks;
    std::size_t starts;
  };
  // With no browser, the URL goes straight to the default browser; when the only browser fails, it
  // is tried once and then the default browser gets the URL.
  const std::vector<Case> cases{
      {"no app-window browser", {}, true, 0},
      {"browser fails to start", {"/opt/edge"}, false, 1},
  };
  for (const auto& c : cases) {
    Recorder rec;
    host::openDesktopWindow("http://127.0.0.1:18583", fakeLauncher(rec, c.browsers, c.startWorks));
    EXPECT_EQ(rec.started.size(), c.starts) << c.name;
    EXPECT_EQ(rec.opened, std::vector<std::string>{"http://127.0.0.1:18583"}) << c.name;
  }
}

TEST(DesktopWindow, anOpenWindowIsNotOpenedAgain) {
  // A restart (an update's among them) finds the window the ended instance left open.
  Recorder rec;
  auto launcher = fakeLauncher(rec, {"/opt/edge"}, true);
  // While windowOpen answers true, neither start nor openDefault is called.
  launcher.windowOpen = [] { return true; };
  host::openDesktopWindow("http://127.0.0.1:18583", launcher);
  EXPECT_TRUE(rec.started.empty());
  EXPECT_TRUE(rec.opened.empty());

  // The launcher and Recorder are reused, so started goes from 0 to 1 here.
  launcher.windowOpen = [] { return false; };
  host::openDesktopWindow("http://127.0.0.1:18583", launcher);
  EXPECT_EQ(rec.started.size(), 1u);
}
