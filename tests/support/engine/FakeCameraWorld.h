#pragma once

#include "engine/render/CRenderInstance.h"
#include "engine/render/ICameraWorld.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace quill::test {

// The world a camera looks at, built by the test: walls of boxes (four per box, as the
// level collision makes them), and per scene the render instances of its object lists,
// which the fake owns.
class FakeCameraWorld final : public ICameraWorld {
public:
  Scene TopScene() const override { return top; }
  std::size_t ObjectCount(Scene scene, ObjectList list) const override {
    const auto it = lists_.find({scene, list});
    return it == lists_.end() ? 0 : it->second.size();
  }
  CRenderInstance* ObjectInstance(Scene scene, ObjectList list, std::size_t index) const override {
    const auto it = lists_.find({scene, list});
    return it == lists_.end() || index >= it->second.size() ? nullptr : it->second[index];
  }
  std::size_t WallCount() const override { return walls.size(); }
  CameraWall Wall(std::size_t index) const override { return walls.at(index); }
  // The level collision's test, written out again.
  bool IntersectSegmentFace(const CVector3& s, const CVector3& e, const CVector3& n, float k,
                            const CVector3& lo, const CVector3& hi, CVector3& p) const override {
    ++segmentTests;
    const CVector3 dir(e.x - s.x, e.y - s.y, e.z - s.z);
    const float along = n.x * dir.x + n.y * dir.y + n.z * dir.z;
    if (along == 0.0f) {
      return false;
    }
    const float t = (k - (n.x * s.x + n.y * s.y + n.z * s.z)) / along;
    if (!(t >= 0.0f && t <= 1.0f)) {
      return false;
    }
    p = CVector3(s.x + t * dir.x, s.y + t * dir.y, s.z + t * dir.z);
    if (std::fabs(n.x) > 0.95f) {
      return lo.z <= p.z && p.z <= hi.z;
    }
    if (std::fabs(n.z) > 0.95f) {
      return lo.x <= p.x && p.x <= hi.x;
    }
    return false;
  }
  std::int32_t SpawnLevel() const override { return spawnLevel; }

  // The four sides of the box, at minimum z, maximum x, maximum z and minimum x.
  void AddBox(const CVector3& lo, const CVector3& hi) {
    const auto side = [&](float a, float c, float d) {
      CameraWall wall;
      wall.plane = {a, 0.0f, c, d};
      wall.boxMinimum = lo;
      wall.boxMaximum = hi;
      walls.push_back(wall);
    };
    side(0, -1, lo.z);
    side(1, 0, -hi.x);
    side(0, 1, -hi.z);
    side(-1, 0, lo.x);
  }
  // A visible object standing at (x, y, z); null adds an entry without an object.
  CRenderInstance* Add(Scene scene, ObjectList list, float x, float y, float z) {
    auto& instance = owned_.emplace_back(std::make_unique<CRenderInstance>());
    instance->world.SetIdentity();
    instance->world.m[3][0] = x;
    instance->world.m[3][1] = y;
    instance->world.m[3][2] = z;
    instance->ambient = {1, 1, 1, 1};
    lists_[{scene, list}].push_back(instance.get());
    return instance.get();
  }
  void AddEmpty(Scene scene, ObjectList list) { lists_[{scene, list}].push_back(nullptr); }

  Scene top = Scene::Play;
  std::int32_t spawnLevel = 0;
  std::vector<CameraWall> walls;
  mutable int segmentTests = 0;

private:
  std::map<std::pair<Scene, ObjectList>, std::vector<CRenderInstance*>> lists_;
  std::vector<std::unique_ptr<CRenderInstance>> owned_;
};

} // namespace quill::test
