#include "Shares.hpp"

#include <new>

namespace sm_batch {

bool Shares::reserve(unsigned parts) noexcept {
  if (parts <= capacity_) return true;
  std::unique_ptr<Share[]> room(new (std::nothrow) Share[parts]);
  if (!room) return false;
  shares_ = std::move(room);
  capacity_ = parts;
  return true;
}

}  // namespace sm_batch
