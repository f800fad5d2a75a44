#pragma once

#include "platform/gfx/GfxResult.h"

#include <string>
#include <string_view>

namespace plat::gfx {

class GfxDevice;
class GfxEffect;

// Reads an effect file (EffectFormat.md) and makes its effect on the device.
//  - a missing file: FileNotFound, `errors` empty;
//  - malformed text or a file over the size limit: InvalidData, `errors` says where
//    and what ("<path>(<line>): ..."), for the caller's message box;
//  - stages the device cannot compile or link: InvalidData, `errors` holds the
//    compiler's words with the lines of the file ("<path>(<line>): ...");
//  - a device that refuses the effect otherwise: its result, `errors` empty.
// `errors` may be null; on failure `effect` stays null.
GfxResult CreateEffectFromFile(GfxDevice* device, std::string_view path, GfxEffect** effect,
                               std::string* errors);

} // namespace plat::gfx
