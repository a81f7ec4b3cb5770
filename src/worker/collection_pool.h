// Runs a cycle's per-account tasks with a bounded number running at once.
#pragma once

#include <cstddef>
#include <functional>

#include "util/context.h"

namespace worker {

// Runs task(0) .. task(count-1) on at most `slots` threads; a task whose turn comes after `ctx` has
// ended is skipped without running. A fault thrown by a task is swallowed: the other tasks go on.
// Returns once every task has run or been skipped.
//
// Tasks queue for a slot in list order, so the 25th account starts when one of the first 24 is
// done; only as many threads as slots exist, however long the account list is.
void runWithSlots(std::size_t count, int slots, const util::Context& ctx,
                  const std::function<void(std::size_t)>& task);

}  // namespace worker
