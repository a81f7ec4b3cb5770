/*
 * Turns the command line into an Options value and renders the matching help text. parseOptions
 * walks the arguments one at a time through devcloud::CommandLine: flags set a bool, valued
 * options read the next argument, and numeric options are range-checked before being narrowed into
 * their field. An unknown option or a failing value stops the walk and returns nullopt with the
 * reason in `*error`. usageText embeds defaultDbPath, which reads TMPDIR on each call.
 */
#include "marketplaces/server/options.h"

#include <string_view>
#include <type_traits>

#include "devcloud/server/command_line.h"
#include "platform/platform.h"

namespace marketplaces {

std::optional<Options> parseOptions(int argc, const char* const* argv, std::string* error) {
  Options o;
  devcloud::CommandLine args(argc, argv);
  while (args.next()) {
    const std::string_view arg = args.name();
    // `n` is shared with the lambda below; args.number writes the parsed value into it before the
    // lambda copies it out.
    long long n = 0;
    // A numeric option within [low, high] into `out`.
    auto number = [&](long long low, long long high, auto* out) {
      // The bounds passed per option keep the value inside the target type, e.g. --port 18620
      // passes 0..65535 and narrows into the std::uint16_t field.
      if (!args.number(low, high, &n, error)) return false;
      *out = static_cast<std::remove_pointer_t<decltype(out)>>(n);
      return true;
    };
    bool ok = true;
    // Every occurrence of an option assigns again, so when an option repeats the last one wins.
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--reset") {
      o.reset = true;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--print-accounts") {
      o.printAccounts = true;
    } else if (arg == "--port") {
      // Port 0 is accepted; the usage text reads it as a free port to be picked.
      ok = number(0, 65535, &o.port);
    } else if (arg == "--db") {
      ok = args.value(&o.dbPath, error);
    } else if (arg == "--accounts") {
      ok = number(1, 1000, &o.accounts);
    } else if (arg == "--orders-per-account") {
      ok = number(0, 100000, &o.ordersPerAccount);
    } else if (arg == "--latency-ms") {
      ok = number(0, 60000, &o.latencyMs);
    } else if (arg == "--new-order-every") {
      // 0 is in range and leaves arrivals off, matching the field's default.
      ok = number(0, 86400, &o.newOrderEvery);
    } else if (arg == "--seed") {
      // The optional field can't be the lambda's target, so the value passes through a plain
      // uint64_t; assigning it is what makes `o.seed` present, and without --seed it stays empty.
      std::uint64_t seed = 0;
      ok = number(0, 4000000000000000000LL, &seed);
      o.seed = seed;
    } else {
      *error = "unknown option " + std::string(arg);
      // An unknown option ends parsing at once, with the option named in the error.
      return std::nullopt;
    }
    // A failing value also ends parsing; `error` was already filled by args.number or args.value.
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
  // An empty TMPDIR counts as unset and gives /tmp; TMPDIR=/var/tmp puts the file directly under
  // /var/tmp.
  return (tmp && !tmp->empty() ? *tmp : std::string("/tmp")) + "/brimvault-marketplaces.db";
}

}  // namespace marketplaces
