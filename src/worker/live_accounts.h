// Which listed accounts this workstation collects from the marketplace itself: those it holds the
// seller's keys for. Every other account keeps its simulated adapter.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "mall/mall.h"
#include "mall/mall_adapter.h"

namespace worker {

struct LiveAccount {
  std::shared_ptr<mall::MallAdapter> adapter;
  // The listed record with this PC's keys in its credential members. It lives only for the call:
  // nothing the worker logs or reports is taken from it.
  mall::Mall account;
};

// nullopt: the account is not collected live.
using LiveAccountResolver = std::function<std::optional<LiveAccount>(const mall::Mall& listed)>;

}  // namespace worker
