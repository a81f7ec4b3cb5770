// Opens the front end as an application window (Edge --app, here also Chromium/Chrome), or in the
// default browser when no such browser can be started.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace host {

// The seven browser arguments, each one argument even when the profile path has blanks.
[[nodiscard]] std::vector<std::string> appWindowArguments(const std::string& url, const std::string& profileDir);

struct WindowLauncher {
  std::chrono::milliseconds delay{300};
  // Whether the program's window is already open (left open by an instance that ended, an update's
  // restart among them); a new one is then not started. Unset: never.
  std::function<bool()> windowOpen;
  std::function<std::vector<std::string>()> browsers;  // existing app-window browsers, in order
  std::function<bool(const std::string&, const std::vector<std::string>&)> start;
  std::function<bool(const std::string&)> openDefault;
  std::string tempDir;

  // The launcher of this machine (platform layer).
  static WindowLauncher system();
};

// Runs once on the window task.
void openDesktopWindow(const std::string& targetURL, const WindowLauncher& launcher);

}  // namespace host
