/*
 * Taking returns the counter, then advances it; peeking leaves the next ID untaken.
 */
#include "engine/ui2d/MenuObjectId.h"

namespace {

std::uint32_t g_nextMenuObjectId = 0;

} // namespace

std::uint32_t TakeMenuObjectId() {
  return g_nextMenuObjectId++;
}

std::uint32_t PeekMenuObjectId() {
  return g_nextMenuObjectId;
}
