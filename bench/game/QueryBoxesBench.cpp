// What the level's quadtree saves a moving object: QueryBoxes over a level of 2,000
// collision boxes, against a plain scan of all of them for the same query, the two
// alternating in one run.
#include "engine/base/CMemoryPool.h"
#include "game/level/LevelQuadTree.h"

#include "bench/AlternatingTimer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kBoxes = 2000;
constexpr int kQueries = 256;
constexpr float kLevelSize = 2000.0f;

// A fixed sequence, so every run measures the same level.
class Sequence {
public:
  float Next(float range) {
    state_ = state_ * 1664525u + 1013904223u;
    return range * static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
  }

private:
  std::uint32_t state_ = 12345u;
};

struct Level {
  PoolVector<CollisionBox> boxes;
  std::vector<CollisionBox> queries;
  LevelQuadTree tree;
};

// Wall pieces 5 to 65 long and 5 to 15 thick, scattered over the level; queries the
// size of a retiree's (half-size 10) wherever objects walk.
const Level& TheLevel() {
  static const Level* const level = [] {
    CMemoryPool::GetInstance()->Init();
    auto* made = new Level;
    Sequence random;
    for (int i = 0; i < kBoxes; ++i) {
      const float x = random.Next(kLevelSize);
      const float z = random.Next(kLevelSize);
      const bool alongX = (i % 2) == 0;
      const float length = 5.0f + random.Next(60.0f);
      const float thickness = 5.0f + random.Next(10.0f);
      const float w = alongX ? length : thickness;
      const float d = alongX ? thickness : length;
      made->boxes.push_back(CollisionBox{CVector3(x, 0, z), CVector3(x + w, 40, z + d)});
    }
    for (int i = 0; i < kQueries; ++i) {
      const float x = random.Next(kLevelSize);
      const float z = random.Next(kLevelSize);
      made->queries.push_back(CollisionBox{CVector3(x - 10, 0, z - 10), CVector3(x + 10, 20, z + 10)});
    }
    made->tree.Build(CollisionBox{CVector3(0, 0, 0), CVector3(kLevelSize + 65, 40, kLevelSize + 65)},
                     made->boxes);
    return made;
  }();
  return *level;
}

std::size_t QueryTree(const Level& level, PoolVector<CollisionBox>& out) {
  std::size_t found = 0;
  for (const CollisionBox& query : level.queries) {
    level.tree.QueryBoxes(query, out);
    found += out.size();
  }
  return found;
}

std::size_t ScanAll(const Level& level, PoolVector<CollisionBox>& out) {
  std::size_t found = 0;
  for (const CollisionBox& query : level.queries) {
    out.clear();
    for (const CollisionBox& box : level.boxes) {
      if (box.OverlapsXZ(query)) {
        out.push_back(box);
      }
    }
    found += out.size();
  }
  return found;
}

void BM_QueryBoxesAgainstScan(benchmark::State& state) {
  const Level& level = TheLevel();
  PoolVector<CollisionBox> out;
  out.reserve(kBoxes);
  const quill::bench::AlternatingTimes times = quill::bench::TimeAlternately(
      state, [&] { benchmark::DoNotOptimize(QueryTree(level, out)); },
      [&] { benchmark::DoNotOptimize(ScanAll(level, out)); });
  const double queries = static_cast<double>(state.iterations()) * kQueries;
  state.counters["tree_ns"] = times.measuredNs / queries;
  state.counters["scan_ns"] = times.baselineNs / queries;
  state.counters["scan_over_tree"] = times.BaselineOverMeasured();
}
BENCHMARK(BM_QueryBoxesAgainstScan);

} // namespace
