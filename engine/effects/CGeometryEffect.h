#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/effects/CEffectBase.h"
#include "engine/effects/CMeshCarrier.h"
#include "engine/effects/GeometryNode.h"

#include <cstddef>
#include <cstdint>

class CEffectScript;

// The timeline of sprite and mesh nodes of a "geometry" script. The whole effect sits
// at its render instance's world matrix; a script can bind it to the hero, whose world
// matrix it then takes every update. A node without length shows its end values; a
// fade window without length shows alpha 0.
class CGeometryEffect final : public CEffectBase {
public:
  CGeometryEffect() = default;

  void Update(float frameTime) override;
  void Render() override;
  // A "NumNodes" the game's pool could never hold, or one it cannot hold now, is refused
  // with the "Error" box; the effect then keeps what it had.
  void Load(std::string_view scriptPath) override;
  void CopyTo(IEffect& target) const override;

  void RenderBillboardNode(std::size_t node);
  void RenderMeshNode(std::size_t node);

  const PoolVector<GeometryNode>& Nodes() const { return nodes_; }
  float Duration() const { return duration_; }
  float Elapsed() const { return elapsed_; }
  bool Looped() const { return looped_; }
  bool FollowsHero() const { return followsHero_; }
  const CMeshCarrier& MeshCarrier() const { return meshCarrier_; }

private:
  GeometryNode ReadNode(const CEffectScript& script, std::uint32_t number);
  static void Advance(GeometryNode& node, float elapsed);

  PoolVector<GeometryNode> nodes_;
  CMeshCarrier meshCarrier_;
  float duration_ = 0.0f;
  float elapsed_ = 0.0f;
  bool looped_ = true;
  bool followsHero_ = false;
};
