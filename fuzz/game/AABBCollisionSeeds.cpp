// Seeds of fuzz_aabb_collision: the walls of a room, boxes across leaves and on their
// edges with a repeated one, walls among boxes reaching to infinity or at NaN, a count
// beyond the boxes held, and no boxes.
#include "fuzz/support/SeedSet.h"
#include "tools/formats/AABBCollisionWriter.h"

#include <limits>

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  const std::vector<tools::AABBCollisionBox> room = {{{-100, 0, -110}, {100, 40, -100}},
                                                     {{100, 0, -100}, {110, 40, 100}},
                                                     {{-100, 0, 100}, {100, 40, 110}},
                                                     {{-110, 0, -100}, {-100, 40, 100}}};
  seeds.Add("room", tools::WriteAABBCollision(room));

  const std::vector<tools::AABBCollisionBox> edges = {{{0, 0, 0}, {80, 10, 80}},
                                                      {{5, 0, 1}, {15, 10, 2}},
                                                      {{5, 0, 5}, {10, 10, 6}},
                                                      {{5, 0, 5}, {10, 10, 6}},
                                                      {{70, 0, 70}, {80, 10, 80}}};
  seeds.Add("edges", tools::WriteAABBCollision(edges));
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  std::vector<tools::AABBCollisionBox> unbounded = room;
  unbounded.insert(unbounded.begin() + 1,
                   {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}});
  unbounded.push_back({{kNaN, 0, -20}, {20, 30, 20}});
  seeds.Add("unbounded", tools::WriteAABBCollision(unbounded));
  seeds.Add("count_beyond", tools::WriteAABBCollision(room, 40));
  seeds.Add("none", tools::WriteAABBCollision({}));
}
