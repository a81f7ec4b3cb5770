#include "platform/win32_paths.h"

#include <array>

#include <gtest/gtest.h>

TEST(WindowsPathRoot, rootsThatAreWalkedPastNotCreated) {
  struct Case {
    const char* name;
    const char* path;
    std::size_t root;
  };
  constexpr std::array cases{
      Case{"drive", R"(C:\Users\kim\AppData\Roaming\Brimvault)", 3},
      Case{"drive with forward slash", "C:/Users", 3},
      Case{"bare drive", "C:", 2},
      Case{"network share (redirected AppData)", R"(\\fs01\profiles$\kim\AppData\Roaming\Brimvault)", 17},
      Case{"share without a final separator", R"(\\fs01\profiles)", 15},
      Case{"server only", R"(\\fs01)", 6},
      Case{"long-path drive", R"(\\?\C:\Users\kim)", 7},
      Case{"long-path share", R"(\\?\UNC\fs01\profiles\kim)", 22},
      Case{"device namespace", R"(\\.\C:\x)", 7},
      Case{"rooted on the current drive", R"(\Users\kim)", 1},
      Case{"relative", R"(Brimvault\state)", 0},
      Case{"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::windowsPathRootLength(c.path), c.root) << c.name;
}
