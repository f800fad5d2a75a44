/*
 * Gives level code access to the lights of the installed renderer. The functions that touch the
 * list fetch it anew through LevelLightList and do nothing, or answer null or false, when there is
 * none. MakeLevelPointLight only builds a record; it joins the list, which then owns it, once
 * passed to AppendLevelLight.
 */
#include "game/level/LevelLights.h"

#include "engine/base/GameServices.h"
#include "engine/render/CDeferredRenderer.h"
#include "engine/render/CRenderer.h"
#include "engine/render/CVideoManager.h"
#include "engine/render/LightingFile.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kAttenuationExponent = 2;

} // namespace

CDeferredRenderer* LevelLightList() {
  // The cast gives null both for no renderer and for one of another class.
  auto* const renderer = dynamic_cast<CRenderer*>(GameServices::Installed().renderer);
  return renderer != nullptr ? &renderer->Deferred() : nullptr;
}

void DeleteLevelLights() {
  if (CDeferredRenderer* const list = LevelLightList()) {
    list->DeleteLights();
  }
}

CLightRecord* AppendLevelLight(std::unique_ptr<CLightRecord> light) {
  CDeferredRenderer* const list = LevelLightList();
  // Without a list the light passed in is destroyed with the call, so the caller must not keep a
  // pointer to it.
  if (list == nullptr || light == nullptr) {
    return nullptr;
  }
  CLightRecord* const held = light.get();
  list->AppendLight(std::move(light));
  return held;
}

bool HoldsLevelLight(const CLightRecord* light) {
  const CDeferredRenderer* const list = LevelLightList();
  if (list == nullptr || light == nullptr) {
    return false;
  }
  const auto& lights = list->Lights();
  // Only addresses are compared and `light` is never read through, so the pointer may belong to a
  // record already deleted.
  return std::any_of(lights.begin(), lights.end(), [light](const auto& held) { return held.get() == light; });
}

void LoadLevelLighting(std::string_view path) {
  if (CDeferredRenderer* const list = LevelLightList()) {
    LoadLightingFile(*list, GameServices::Video(), path);
  }
}

std::unique_ptr<CLightRecord> MakeLevelPointLight(const CVector3& position, float red, float green,
                                                  float blue, float intensity) {
  auto light = std::make_unique<CLightRecord>();
  light->type = CLightRecord::kPoint;
  light->effect = GameServices::Video().LoadShader(kPointLightEffect);
  light->red = red;
  light->green = green;
  light->blue = blue;
  light->intensity = intensity;
  light->enabled = true;
  light->halfIntensity = false;
  light->position = position;
  light->attenuationExponent = kAttenuationExponent;
  light->castsShadows = false;
  return light;
}
