// Whether the seed data of this start is whole. A fresh database's catalogue, orders and claims (and
// the extra records asked for on the command line) are written while the server already answers;
// a request that reads them waits here until they are all there, so no route ever sees half a seed.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

namespace devcloud {

class SeedGate {
 public:
  // Open from the start: a database that needs no seeding holds no request up.
  SeedGate() = default;
  SeedGate(const SeedGate&) = delete;
  SeedGate& operator=(const SeedGate&) = delete;

  // Before the background seed starts.
  void close();
  // The seed is whole.
  void open();
  // The seed stopped: every request that waits, and every later one, gets `reason`.
  void fail(std::string reason);

  // Returns once the seed is whole; throws std::runtime_error with the reason when it failed.
  void wait();
  [[nodiscard]] bool isOpen();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool open_ = true;
  std::string failure_;
};

}  // namespace devcloud
