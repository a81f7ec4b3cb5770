// "/api/local/erp-state": the front end's state document, kept as opaque bytes in one file.
// Every request holds the state lock from before it reads anything until its answer is written.
#pragma once

#include <mutex>
#include <string>

#include "net/exchange.h"

namespace host {

// The folder for the state file: APPDATA joined with "Brimvault", or the temporary folder's
// "Brimvault" when APPDATA is empty or names the current folder.
[[nodiscard]] std::string chooseStateDir(const std::string& appData, const std::string& tempDir);

class ErpStateRoute {
 public:
  explicit ErpStateRoute(std::string stateFile) : stateFile_(std::move(stateFile)) {}

  void serve(net::Exchange& ex);

  [[nodiscard]] const std::string& stateFile() const { return stateFile_; }

 private:
  std::string stateFile_;
  std::mutex stateMu_;
};

}  // namespace host
