#include "engine/render/LightingFile.h"

#include "engine/base/FileNotice.h"
#include "engine/render/CDeferredRenderer.h"
#include "engine/render/IResourceContext.h"
#include "platform/system/ByteReader.h"
#include "platform/system/File.h"
#include "platform/system/MessageBox.h"

#include <cmath>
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

// A light's numbers reach every pixel it covers, and an ambient light's cover the whole
// screen and the translucent objects' ambience: one of them that is no finite number
// turns the image and everything added to it after into NaN.
bool NumbersAreFinite(const CLightRecord& light) {
  return std::isfinite(light.red) && std::isfinite(light.green) && std::isfinite(light.blue) &&
         std::isfinite(light.intensity) && std::isfinite(light.position.x) &&
         std::isfinite(light.position.y) && std::isfinite(light.position.z);
}

} // namespace

bool ReadLightingFile(std::span<const std::uint8_t> bytes, std::vector<CLightRecord>& out,
                      std::size_t* leftOut) {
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
    if (!NumbersAreFinite(light)) {
      if (leftOut != nullptr) {
        ++*leftOut;
      }
      continue;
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
  std::size_t leftOut = 0;
  const bool complete = ReadLightingFile(*bytes, lights, &leftOut);
  // The whole entries before a cut still light the level, but a level lit by part of its
  // file must not pass for a whole one.
  std::string why;
  if (!complete) {
    why = "damaged: it ends before the entries its count promises; the " + std::to_string(lights.size()) +
          " whole light(s) before the cut are used";
  }
  if (leftOut != 0) {
    why += why.empty() ? "damaged: " : "; ";
    why += std::to_string(leftOut) +
           " light(s) whose colour, intensity or position is not a finite number are left out";
  }
  if (!why.empty()) {
    NoteUnusableFile(path, why);
  }
  for (const CLightRecord& light : lights) {
    auto record = std::make_unique<CLightRecord>(light);
    record->effect =
        context.LoadShader(light.type == CLightRecord::kAmbient ? kAmbientLightEffect : kPointLightEffect);
    deferred.AppendLight(std::move(record));
  }
}
