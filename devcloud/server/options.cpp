/*
 * Turns the environment and the command line into Options, and supplies the help text and the
 * default database path. Passwords are read from the environment first, so a password given on the
 * command line overrides them.
 */
#include "devcloud/server/options.h"

#include <string_view>

#include "devcloud/server/command_line.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace devcloud {

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string* error) {
  Options o;
  if (auto v = platform::env(kAdminPasswordEnv)) o.adminPassword = *v;
  if (auto v = platform::env(kStaffPasswordEnv)) o.staffPassword = *v;
  CommandLine args(argc, argv);
  // Options are read in order, so a later repeat of one overwrites the earlier value.
  while (args.next()) {
    const std::string_view arg = args.name();
    long long n = 0;
    // Flags take no value; an "=value" on one is split off and ignored, so "--quiet=no" still sets
    // quiet.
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
      // 0 is accepted; the usage text says it picks a free port.
      if (!args.number(0, 65535, &n, error)) return std::nullopt;
      o.port = static_cast<std::uint16_t>(n);
    } else if (arg == "--db") {
      if (!args.value(&o.dbPath, error)) return std::nullopt;
    } else if (arg == "--admin-password") {
      if (!args.value(&o.adminPassword, error)) return std::nullopt;
    } else if (arg == "--staff-password") {
      if (!args.value(&o.staffPassword, error)) return std::nullopt;
    } else if (arg == "--update-version") {
      if (!args.value(&o.updateVersion, error)) return std::nullopt;
    } else if (arg == "--update-file") {
      if (!args.value(&o.updateFile, error)) return std::nullopt;
    } else if (arg == "--seed-orders") {
      if (!args.number(0, 1000000, &n, error)) return std::nullopt;
      o.seedOrders = static_cast<int>(n);
    } else {
      *error = "unknown option " + std::string(arg);
      // A stray value or an unknown flag ends the whole parse with nullopt.
      return std::nullopt;
    }
  }
  // Both or neither: a version with no file, or a file with no version, is refused.
  if (o.updateVersion.empty() != o.updateFile.empty()) {
    *error = "--update-version and --update-file go together";
    return std::nullopt;
  }
  return o;
}

std::string usageText() {
  // The default database path and the environment variable names are filled in at run time, so the
  // text always matches defaultDbPath() and the constants.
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
  // The file sits in its own subdirectory of the platform's application data directory.
  return platform::joinPath(platform::joinPath(platform::appDataDir(), "brimvault-devcloud"), "devcloud.sqlite");
}

}  // namespace devcloud
