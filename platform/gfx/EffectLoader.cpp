/*
 * Turns an effect file into a device effect in steps, each of which can end the call: the text is
 * read within a size limit, parsed into an EffectDesc, and handed to the device.
 */
#include "platform/gfx/EffectLoader.h"

#include "platform/gfx/EffectParser.h"
#include "platform/gfx/GfxDevice.h"
#include "platform/system/File.h"

namespace plat::gfx {

GfxResult CreateEffectFromFile(GfxDevice* device, std::string_view path, GfxEffect** effect,
                               std::string* errors) {
  if (errors != nullptr) {
    errors->clear();
  }
  if (effect == nullptr) {
    return GfxResult::InvalidCall;
  }
  *effect = nullptr;
  if (device == nullptr) {
    return GfxResult::InvalidCall;
  }
  // Asked before reading, because an empty result from the read stands for an unreadable file and
  // an oversized one alike.
  if (!FileExists(path)) {
    return GfxResult::FileNotFound;
  }
  const auto text = ReadWholeFile(path, kMaxEffectFileBytes);
  if (!text) {
    if (errors != nullptr) {
      *errors = std::string(path) + ": cannot be read, or is larger than " +
                std::to_string(kMaxEffectFileBytes) + " bytes";
    }
    return GfxResult::InvalidData;
  }
  EffectDesc desc;
  if (const GfxResult parsed = ParseEffect(*text, path, &desc, errors); Failed(parsed)) {
    return parsed;
  }
  return device->CreateEffect(desc, effect, errors);
}

} // namespace plat::gfx
