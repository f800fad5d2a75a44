#pragma once

#include "engine/core/IListener.h"
#include "engine/objects/IGameObject.h"

#include <array>
#include <cstdint>

// The item shop's price sign: a wooden board with three price textures (10, 25, 50),
// showing the first until the shop changes it. The shop owns it; nothing registers it.
class CPriceBoard : public IGameObject, public IListener {
public:
  static constexpr const char* kMeshFile = "../resources/meshes/ItemShopSignExport/ItemShopSign.meb";
  static constexpr std::array<const char*, 3> kTextureFiles = {
      "../resources/meshes/ItemShopSignExport/Wood_10.png",
      "../resources/meshes/ItemShopSignExport/Wood_25.png",
      "../resources/meshes/ItemShopSignExport/Wood_50.png",
  };

  CPriceBoard();

  void Update(float /*frameTime*/) override {}
  void Render() override {}
  void HandleEvent(const GameEvent& /*event*/) override {}

  // Wood_10, Wood_25, Wood_50 in this order.
  const std::array<std::int32_t, 3>& Textures() const { return textures_; }

private:
  std::array<std::int32_t, 3> textures_ = {-1, -1, -1};
};
