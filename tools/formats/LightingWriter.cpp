/*
 * Writes light entries whose length depends on their type, and fills in entries of the two types
 * that have fields. The fields are packed without padding, so their order here is the file's
 * layout.
 */
#include "tools/formats/LightingWriter.h"

#include "platform/system/ByteWriter.h"
#include "tools/formats/MebStrings.h"

namespace tools {

std::vector<std::uint8_t> WriteLighting(const std::vector<LightingEntry>& entries,
                                        std::optional<std::uint32_t> count) {
  plat::ByteWriter w;
  w.U32(count.value_or(static_cast<std::uint32_t>(entries.size())));
  for (const LightingEntry& entry : entries) {
    w.U32(entry.type);
    // Other types end after the type word, but still count as entries.
    if (entry.type > 1) {
      continue;
    }
    w.U32(entry.unused);
    WriteMebFloats(w, entry.color);
    w.F32(entry.intensity);
    // Ambient fields take 4 + 12 + 4 = 20 bytes; these add 12 + 4 + 1 + 4 = 21, giving a point
    // light's 41.
    if (entry.type == 1) {
      WriteMebFloats(w, entry.position);
      w.U32(entry.attenuationExponent);
      w.U8(entry.castsShadows);
      w.U32(entry.lastWord);
    }
  }
  return w.Take();
}

LightingEntry AmbientLightEntry(float red, float green, float blue, float intensity) {
  LightingEntry entry;
  entry.type = 0;
  entry.color[0] = red;
  entry.color[1] = green;
  entry.color[2] = blue;
  entry.intensity = intensity;
  return entry;
}

LightingEntry PointLightEntry(float red, float green, float blue, float intensity, float x, float y, float z,
                              std::uint32_t attenuationExponent, bool castsShadows) {
  // Colour and intensity are set the same way for both types; the type is then changed to 1.
  LightingEntry entry = AmbientLightEntry(red, green, blue, intensity);
  entry.type = 1;
  entry.position[0] = x;
  entry.position[1] = y;
  entry.position[2] = z;
  entry.attenuationExponent = attenuationExponent;
  entry.castsShadows = castsShadows ? 1 : 0;
  return entry;
}

} // namespace tools
