// A long write of seed data in transactions of a few milliseconds each, so that requests get the
// database connection in between instead of waiting for the whole write.
#pragma once

#include <chrono>
#include <optional>

#include "devcloud/server/db.h"

namespace devcloud {

class SlicedWrite {
 public:
  // With `letOthersIn` false the write is one transaction to the end.
  SlicedWrite(Db& db, bool letOthersIn, std::chrono::microseconds slice = std::chrono::milliseconds(3))
      : db_(db), letOthersIn_(letOthersIn), slice_(slice) {
    begin();
  }

  // Before each piece of work (a product, an order): once the transaction has run for its slice,
  // commits it, lets the threads that wait for the connection have it, and begins the next one.
  void next() {
    if (!letOthersIn_ || std::chrono::steady_clock::now() - started_ < slice_) return;
    commit();
    db_.yieldToWaiting();
    begin();
  }

  void commit() {
    tx_->commit();
    tx_.reset();
  }

 private:
  void begin() {
    tx_.emplace(db_);
    started_ = std::chrono::steady_clock::now();
  }

  Db& db_;
  const bool letOthersIn_;
  const std::chrono::microseconds slice_;
  std::optional<Db::Transaction> tx_;
  std::chrono::steady_clock::time_point started_;
};

}  // namespace devcloud
