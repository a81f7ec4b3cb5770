// Faults that a test plants on a path: an error status, a delay or a dropped connection.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devcloud {

struct Fault {
  std::string method;  // "" for every method
  std::string path;    // exact request path
  int status = 0;      // 0: answer normally (after the delay)
  std::string body;    // the answer body with `status`; a JSON error when empty
  int delayMs = 0;
  bool drop = false;   // close the connection without an answer
  int times = 0;       // how many requests it hits; 0 until cleared
};

class FaultTable {
 public:
  void add(Fault f);
  void clear();
  // The fault for this request, if one is planted; counts the hit.
  std::optional<Fault> take(const std::string& method, const std::string& path);

 private:
  std::mutex mu_;
  std::vector<Fault> faults_;
};

}  // namespace devcloud
