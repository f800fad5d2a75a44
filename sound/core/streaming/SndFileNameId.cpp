/*
 * Hashes the stem of a NUL-terminated name; a null pointer is not allowed here.
 */
#include "sound/core/streaming/SndFileNameId.h"

#include <string_view>

#include "sound/core/SndBankNameStem.h"
#include "sound/core/SndIDFromString.h"

uint32_t SndFileNameId(const char16_t* fileName) {
  std::u16string_view name(fileName);
  return SND::SoundEngine::GetIDFromString(SndBankNameStem(name));
}
