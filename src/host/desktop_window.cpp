/*
 * Opens the front end once. After a delay it does nothing when a program window is already open.
 * Otherwise it tries the first app-window browser with a profile folder under the temporary
 * folder, and falls back to the default browser. Every platform action goes through
 * WindowLauncher's function fields, so a caller can replace each one.
 */
#include "host/desktop_window.h"

#include <thread>

#include "log/logger.h"
#include "platform/platform.h"

namespace host {

std::vector<std::string> appWindowArguments(const std::string& url, const std::string& profileDir) {
  // Each option is its own vector element, so a profile path with blanks needs no quoting. The
  // background flags keep the page's timers and rendering running while the window is hidden or
  // covered.
  return {
      "--app=" + url,
      "--window-size=1540,940",
      "--user-data-dir=" + profileDir,
      "--disable-extensions",
      "--disable-background-timer-throttling",
      "--disable-backgrounding-occluded-windows",
      "--disable-renderer-backgrounding",
  };
}

WindowLauncher WindowLauncher::system() {
  WindowLauncher l;
  l.browsers = [] { return platform::appWindowBrowsers(); };
  l.start = [](const std::string& exe, const std::vector<std::string>& args) {
    return platform::startDetached(exe, args);
  };
  l.openDefault = [](const std::string& url) { return platform::openInDefaultBrowser(url); };
  l.tempDir = platform::tempDir();
  return l;
}

void openDesktopWindow(const std::string& targetURL, const WindowLauncher& launcher) {
  // The wait comes before every check, 300 ms by default.
  std::this_thread::sleep_for(launcher.delay);
  // An unset windowOpen counts as no window open.
  if (launcher.windowOpen && launcher.windowOpen()) {
    // That window's page goes on calling this server at the same address; a second one would only
    // stand beside it.
    logging::logLine("Brimvault WorkStation window is already open; no new window launched.");
    return;
  }
  auto browsers = launcher.browsers();
  if (!browsers.empty()) {
    const std::string profile = platform::joinPath(launcher.tempDir, "brimvault_edge_profile");
    // Only the first listed browser is tried. If it cannot be started, the default browser is used
    // instead.
    if (launcher.start(browsers.front(), appWindowArguments(targetURL, profile))) {
      logging::logLine("Brimvault Native Desktop Window launched successfully.");
      return;
    }
  }
  logging::logLine("Launching in default browser...");
  (void)launcher.openDefault(targetURL);
}

}  // namespace host
