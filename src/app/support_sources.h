// Where the support bundle's inputs come from in the running program: the files of the state
// folder, the debug log, the marketplace key store, the worker and the updater.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mall/keys/key_store.h"
#include "support/support_bundle.h"
#include "update/update_state.h"
#include "worker/worker_status.h"

namespace app {

struct SupportSources {
  std::string stateDir;
  std::string stateFile;  // the page's state document: only its size and whether it reads
  std::string debugLog;
  std::shared_ptr<const mall::KeyStore> keys;
  std::function<std::optional<worker::WorkerStatus>()> workerStatus;
  std::shared_ptr<const update::UpdateState> update;
  std::function<std::string()> hostName;
};

// Reads everything now; a source that cannot be read shows as such in the inputs, never as a fault.
[[nodiscard]] support::SupportInputs gatherSupportInputs(const SupportSources& sources);

// "20261217-093000" in local time, for the bundle's file name.
[[nodiscard]] std::string supportStamp();

}  // namespace app
