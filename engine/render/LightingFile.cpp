#include "engine/render/LightingFile.h"

#include "engine/base/FileNotice.h"
#include "engine/render/CDeferredRenderer.h"
#include "engine/render/IResourceContext.h"
#include "platform/system/ByteReader.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"

#include <memory>
#include <string>

namespace {

// The fields after the type word.
constexpr std::size_t kAmbientBytes = 20;
constexpr std::size_t kPointBytes = 41;

void ReadColor(plat::ByteReader& r, CLightRecord& light) {
  std::uint32_t unused = 0;
  r.U32(unused);
  r.F32(light.red);
  r.F32(light.green);
  r.F32(light.blue);
  r.F32(light.intensity);
}

} // namespace

bool ReadLightingFile(std::span<const std::uint8_t> bytes, std::vector<CLightRecord>& out) {
  plat::ByteReader r(bytes);
  std::uint32_t count = 0;
  if (!r.U32(count)) {
    return false;
  }
  // Every entry takes at least its type word, so a count past the file's end stops at
  // the end; nothing is sized from it.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0;
    if (!r.U32(type)) {
      return false;
    }
    CLightRecord light;
    light.type = static_cast<std::int32_t>(type);
    if (type == CLightRecord::kAmbient) {
      if (r.Remaining() < kAmbientBytes) {
        return false;
      }
      ReadColor(r, light);
    } else if (type == CLightRecord::kPoint) {
      if (r.Remaining() < kPointBytes) {
        return false;
      }
      ReadColor(r, light);
      float x = 0.0f;
      r.F32(x);
      r.F32(light.position.y);
      float z = 0.0f;
      r.F32(z);
      light.position.x = -x;
      light.position.z = -z;
      r.U32(light.attenuationExponent);
      std::uint8_t shadows = 0;
      r.U8(shadows);
      light.castsShadows = shadows != 0;
      r.U32(light.lastWord);
    } else {
      continue; // no fields: the next word is the next entry's type
    }
    out.push_back(light);
  }
  return true;
}

void LoadLightingFile(CDeferredRenderer& deferred, IResourceContext& context, std::string_view path) {
  const auto bytes = plat::ReadWholeFile(path);
  if (!bytes) {
    plat::ShowMessageBox("ERROR", "ERROR: Attempted to load invalid lighting file", plat::kMessageBoxOk);
    return;
  }
  std::vector<CLightRecord> lights;
  if (!ReadLightingFile(*bytes, lights)) {
    // The whole entries before the cut still light the level, but a level lit by part of
    // its file must not pass for a whole one.
    NoteUnusableFile(path, "damaged: it ends before the entries its count promises; the " +
                               std::to_string(lights.size()) + " whole light(s) before the cut are used");
  }
  for (const CLightRecord& light : lights) {
    auto record = std::make_unique<CLightRecord>(light);
    record->effect =
        context.LoadShader(light.type == CLightRecord::kAmbient ? kAmbientLightEffect : kPointLightEffect);
    deferred.AppendLight(std::move(record));
  }
}
