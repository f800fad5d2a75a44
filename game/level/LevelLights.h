#pragma once

#include "engine/math/CVector3.h"
#include "engine/render/CLightRecord.h"

#include <memory>
#include <string_view>

class CDeferredRenderer;

// The level's lights live in the light list of the game's deferred passes: those of the
// installed renderer when it is the game's own. Without one (a stand-in renderer) there
// is no list, and lights are neither kept nor loaded.
CDeferredRenderer* LevelLightList();

// Deletes every light of the list (and the shadow lights chosen among them).
void DeleteLevelLights();
// Appends `light`; the record as the list holds it, null without a list.
CLightRecord* AppendLevelLight(std::unique_ptr<CLightRecord> light);
// Whether the list still holds the record (a load deletes every light of the level
// before it).
bool HoldsLevelLight(const CLightRecord* light);
// Appends the lights of a ".lighting" file; a file that cannot be read is reported.
void LoadLevelLighting(std::string_view path);

// A point light of the level's objects at `position`: the point-light effect, enabled
// at full intensity, attenuation exponent 2, casting no shadow.
std::unique_ptr<CLightRecord> MakeLevelPointLight(const CVector3& position, float red, float green,
                                                  float blue, float intensity);
