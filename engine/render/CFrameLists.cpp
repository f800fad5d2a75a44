#include "engine/render/CFrameLists.h"

namespace {

void Collect(const RenderInstanceMap& map, PoolVector<CRenderInstance>& opaque,
             PoolVector<CRenderInstance>& translucent) {
  opaque.clear();
  translucent.clear();
  for (const auto& [id, instance] : map) {
    if (instance != nullptr) {
      (instance->translucent ? translucent : opaque).push_back(*instance);
    }
  }
}

} // namespace

void CFrameLists::CollectStaticInstances(const RenderInstanceMap& instances) {
  Collect(instances, staticOpaque, staticTranslucent);
}

void CFrameLists::CollectAnimatedInstances(const RenderInstanceMap& instances) {
  Collect(instances, animatedOpaque, animatedTranslucent);
}

void CFrameLists::CopySpriteMap(const SpriteRecordMap& sprites) {
  spriteCopy.clear();
  spriteCopy.insert(sprites.begin(), sprites.end());
}

void CFrameLists::CopyTextMap(const TextRecordMap& texts) {
  textCopy.clear();
  textCopy.insert(texts.begin(), texts.end());
}
