#include "engine/render/CRenderInstance.h"

namespace {

float g_keyColor = 0.0f;

} // namespace

float TakeNextKeyColor() {
  const float key = g_keyColor;
  // The sum is formed in double precision with the float nearest 0.001.
  g_keyColor = static_cast<float>(static_cast<double>(g_keyColor) + static_cast<double>(0.001f));
  return key;
}

float PeekNextKeyColor() {
  return g_keyColor;
}

CRenderInstance::CRenderInstance() = default;

void CRenderInstance::CreateLock() {
  lock = std::make_shared<plat::Mutex>(false);
  keyColor = TakeNextKeyColor();
}
