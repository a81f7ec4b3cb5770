#include "devcloud/server/options.h"

#include <cstdlib>
#include <string_view>

#include "platform/files.h"
#include "platform/platform.h"

namespace devcloud {

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string* error) {
  Options o;
  if (auto v = platform::env(kAdminPasswordEnv)) o.adminPassword = *v;
  if (auto v = platform::env(kStaffPasswordEnv)) o.staffPassword = *v;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    bool inlineValue = false;
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = std::string(arg.substr(eq + 1));
      arg = arg.substr(0, eq);
      inlineValue = true;
    }
    auto takeValue = [&](std::string* out) {
      if (inlineValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) {
        *error = std::string(arg) + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--reset") {
      o.reset = true;
    } else if (arg == "--test-control") {
      o.testControl = true;
    } else if (arg == "--seed-hostile") {
      o.seedHostile = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--port") {
      std::string text;
      if (!takeValue(&text)) return std::nullopt;
      char* end = nullptr;
      const long port = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || port < 0 || port > 65535) {
        *error = "--port needs a number from 0 to 65535";
        return std::nullopt;
      }
      o.port = static_cast<std::uint16_t>(port);
    } else if (arg == "--db") {
      if (!takeValue(&o.dbPath)) return std::nullopt;
    } else if (arg == "--admin-password") {
      if (!takeValue(&o.adminPassword)) return std::nullopt;
    } else if (arg == "--staff-password") {
      if (!takeValue(&o.staffPassword)) return std::nullopt;
    } else if (arg == "--update-version") {
      if (!takeValue(&o.updateVersion)) return std::nullopt;
    } else if (arg == "--update-file") {
      if (!takeValue(&o.updateFile)) return std::nullopt;
    } else if (arg == "--seed-orders") {
      std::string text;
      if (!takeValue(&text)) return std::nullopt;
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || n < 0 || n > 1000000) {
        *error = "--seed-orders needs a number from 0 to 1000000";
        return std::nullopt;
      }
      o.seedOrders = static_cast<int>(n);
    } else {
      *error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
  }
  if (o.updateVersion.empty() != o.updateFile.empty()) {
    *error = "--update-version and --update-file go together";
    return std::nullopt;
  }
  return o;
}

std::string usageText() {
  return "brimvault-devcloud: local stand-in for the Brimvault cloud ERP server\n"
         "\n"
         "  --port N             listen on 127.0.0.1:N (default 18600; 0 picks a free port)\n"
         "  --db PATH            SQLite file (default " + defaultDbPath() + "; :memory: keeps nothing)\n"
         "  --reset              delete all data and seed a fresh database\n"
         "  --seed-orders N      add N extra orders over the last 60 days (benchmarks)\n"
         "  --seed-hostile       add records whose texts carry markup, quotes, right-to-left marks and\n"
         "                       2,100-character words (escaping and layout checks of the screens)\n"
         "  --admin-password PW  password of superadmin and orbexcompany (or $" + kAdminPasswordEnv + ")\n"
         "  --staff-password PW  password of the six department accounts (or $" + kStaffPasswordEnv + ")\n"
         "                       without either, a fresh database gets random passwords, printed once\n"
         "  --update-version V   offer version V through the update check ...\n"
         "  --update-file PATH   ... with this file as the download\n"
         "  --test-control       enable the /__devcloud/ routes for tests (update, faults, received)\n"
         "  --quiet              do not print a line per request\n";
}

std::string defaultDbPath() {
  return platform::joinPath(platform::joinPath(platform::appDataDir(), "brimvault-devcloud"), "devcloud.sqlite");
}

}  // namespace devcloud
