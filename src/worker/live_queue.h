// What the live-mode steps that work through a cloud queue share (tracking numbers, stock figures):
// the queued lines grouped by the live account they belong to, and the tally of what the
// marketplaces answered, for the worker log.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "mall/mall.h"
#include "mall/mall_adapter.h"
#include "worker/live_accounts.h"

namespace worker {

template <typename Line>
struct AccountLines {
  const mall::Mall* listed = nullptr;  // as the cloud lists it: its name goes to the log
  LiveAccount live;
  std::vector<const Line*> lines;
};

// The lines of each account of this cycle that this PC holds keys for, in the cycle's account
// order. Lines of other accounts wait in the cloud for a PC that has the keys.
template <typename Line>
[[nodiscard]] std::vector<AccountLines<Line>> linesByLiveAccount(const std::vector<mall::Mall>& malls,
                                                                 const std::vector<Line>& lines,
                                                                 const LiveAccountResolver& resolve,
                                                                 std::string Line::*accountName) {
  std::map<std::string, std::vector<const Line*>> byName;
  for (const auto& line : lines) byName[line.*accountName].push_back(&line);
  std::vector<AccountLines<Line>> out;
  for (const auto& account : malls) {
    const auto it = byName.find(account.mName);
    if (it == byName.end()) continue;
    auto live = resolve(account);
    if (!live) continue;
    out.push_back({&account, std::move(*live), std::move(it->second)});
    byName.erase(it);  // an account listed twice is served once
  }
  return out;
}

// Each line's result from the account's answer, in line order. A line the answer lacks, and every
// line of an account whose call failed as a whole, was not reached.
template <typename Result, typename Line, typename Answers, typename Judge, typename Unsent>
[[nodiscard]] std::vector<Result> resultsPerLine(const std::vector<const Line*>& lines, const mall::Outcome<Answers>& answer,
                                                 Judge judge, Unsent unsent, const std::string& missingText) {
  std::vector<Result> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (answer.ok() && i < answer.value.size()) {
      out.push_back(judge(*lines[i], answer.value[i]));
    } else {
      out.push_back(unsent(*lines[i], answer.ok() ? missingText : *answer.error));
    }
  }
  return out;
}

// How an account's lines ended: the count that went through and the count that did not, with the
// first reason.
struct LineTally {
  std::int64_t done = 0;
  std::int64_t failed = 0;
  std::string firstWhy;
};

template <typename Result>
[[nodiscard]] LineTally tallyLines(const std::vector<Result>& results, const std::string& doneState) {
  LineTally t;
  for (const auto& r : results) {
    if (r.state == doneState) {
      ++t.done;
    } else if (t.failed++ == 0) {
      t.firstWhy = r.message;
    }
  }
  return t;
}

}  // namespace worker
