#include "marketplaces/server/options.h"

#include <cstdlib>
#include <string_view>

#include "platform/platform.h"

namespace marketplaces {

namespace {

bool readNumber(const std::string& text, long long low, long long high, long long* out) {
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < low || n > high) return false;
  *out = n;
  return true;
}

}  // namespace

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string* error) {
  Options o;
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
    // A numeric option within [low, high].
    auto number = [&](long long low, long long high, auto* out) {
      std::string text;
      long long n = 0;
      if (!takeValue(&text)) return false;
      if (!readNumber(text, low, high, &n)) {
        *error = std::string(arg) + " needs a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
      }
      *out = static_cast<std::remove_pointer_t<decltype(out)>>(n);
      return true;
    };
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--reset") {
      o.reset = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--print-accounts") {
      o.printAccounts = true;
    } else if (arg == "--port") {
      ok = number(0, 65535, &o.port);
    } else if (arg == "--db") {
      ok = takeValue(&o.dbPath);
    } else if (arg == "--accounts") {
      ok = number(1, 1000, &o.accounts);
    } else if (arg == "--orders-per-account") {
      ok = number(0, 100000, &o.ordersPerAccount);
    } else if (arg == "--latency-ms") {
      ok = number(0, 60000, &o.latencyMs);
    } else if (arg == "--new-order-every") {
      ok = number(0, 86400, &o.newOrderEvery);
    } else if (arg == "--seed") {
      std::uint64_t seed = 0;
      ok = number(0, 4000000000000000000LL, &seed);
      o.seed = seed;
    } else {
      *error = "unknown option " + std::string(arg);
      return std::nullopt;
    }
    if (!ok) return std::nullopt;
  }
  return o;
}

std::string usageText() {
  return "brimvault-marketplaces: local stand-in for the Coupang, Naver SmartStore and 11st seller APIs\n"
         "\n"
         "  --port N                listen on 127.0.0.1:N (default 18620; 0 picks a free port)\n"
         "  --db PATH               SQLite file (default " + defaultDbPath() + "; :memory: keeps nothing)\n"
         "  --reset                 delete all data: new keys and new orders\n"
         "  --print-accounts        print the seeded accounts and their keys as JSON and end\n"
         "  --accounts N            live accounts per marketplace (default 1)\n"
         "  --orders-per-account M  orders seeded per new account (default 120)\n"
         "  --latency-ms L          added to every marketplace call (default 0)\n"
         "  --new-order-every S     a new paid order on every account each S seconds (default 0: off)\n"
         "  --seed N                fixed random seed for the order fixtures (keys stay random)\n"
         "  --quiet                 do not print a line per request\n"
         "\n"
         "Test control: POST/DELETE /__marketplaces/faults, GET/DELETE /__marketplaces/received,\n"
         "GET/POST /__marketplaces/orders, POST /__marketplaces/reset.\n";
}

std::string defaultDbPath() {
  const auto tmp = platform::env("TMPDIR");
  return (tmp && !tmp->empty() ? *tmp : std::string("/tmp")) + "/brimvault-marketplaces.db";
}

}  // namespace marketplaces
