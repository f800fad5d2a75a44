#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tools {

// One box of a ".AABBcollision" file.
struct AABBCollisionBox {
  float minimum[3] = {};
  float maximum[3] = {};
};

// A box count, then each box's minimum and maximum corner as three floats. `count`
// replaces the count written (the number of boxes when not given), for files that
// promise more or fewer boxes than they hold.
std::vector<std::uint8_t> WriteAABBCollision(const std::vector<AABBCollisionBox>& boxes,
                                             std::optional<std::int32_t> count = {});

} // namespace tools
