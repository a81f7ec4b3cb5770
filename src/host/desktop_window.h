// Opens the front end as an application window (Edge --app, here also Chromium/Chrome), or in the
// default browser when no such browser can be started.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Where Windows installs Edge, tried in this order.
inline constexpr const char* kWindowsEdgePaths[] = {
    R"(C:\Program Files (x86)\Microsoft\Edge\Application\msedge.exe)",
    R"(C:\Program Files\Microsoft\Edge\Application\msedge.exe)",
};

// The seven browser arguments, each one argument even when the profile path has blanks.
[[nodiscard]] std::vector<std::string> appWindowArguments(const std::string& url, const std::string& profileDir);

struct WindowLauncher {
  std::chrono::milliseconds delay{300};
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
