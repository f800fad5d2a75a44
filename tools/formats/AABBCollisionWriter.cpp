/*
 * Turns collision boxes into bytes in list order, six floats a box.
 */
#include "tools/formats/AABBCollisionWriter.h"

#include "platform/system/ByteWriter.h"
#include "tools/formats/MebStrings.h"

namespace tools {

std::vector<std::uint8_t> WriteAABBCollision(const std::vector<AABBCollisionBox>& boxes,
                                             std::optional<std::int32_t> count) {
  plat::ByteWriter w;
  // A given count goes out as it is, even zero, and does not change how many boxes follow.
  w.I32(count.value_or(static_cast<std::int32_t>(boxes.size())));
  for (const AABBCollisionBox& box : boxes) {
    WriteMebFloats(w, box.minimum);
    WriteMebFloats(w, box.maximum);
  }
  return w.Take();
}

} // namespace tools
