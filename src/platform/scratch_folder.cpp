/*
 * Move assignment deletes the folder already held, then takes the other's path and empties it, so
 * the source deletes nothing.
 */
#include "platform/scratch_folder.h"

namespace platform {

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

}  // namespace platform
