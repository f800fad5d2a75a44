/*
 * Builds file paths by joining stored folder strings with a file name or a numeric ID. The setters
 * go through SetPath, which checks the folders' combined length, and the two GetFullFilePath
 * overloads join the parts in the order base, kind, language, name. No separator is ever inserted,
 * so the folder strings must bring their own.
 */
#include "sound/core/streaming/CSndFileLocationBase.h"

#include <algorithm>

namespace {

// Appends `text` to the path of `length` characters; false when the result would
// reach the limit (the path is left as it was).
bool Append(char16_t* path, uint32_t& length, const char16_t* text) {
  const uint32_t extra = SndWideLength(text, kSndMaxPath);
  // Equality is refused too, which keeps one place for the terminator. Text with no terminator
  // within the limit counts as the full limit and is refused here as well.
  if (length + extra >= kSndMaxPath) {
    return false;
  }
  std::copy_n(text, extra, path + length);
  length += extra;
  path[length] = u'\0';
  return true;
}

} // namespace

// A result equal to `limit` means that no terminator was found in that range; callers treat it as
// too long.
uint32_t SndWideLength(const char16_t* text, uint32_t limit) {
  uint32_t length = 0;
  while (length < limit && text[length] != u'\0') {
    ++length;
  }
  return length;
}

CSndFileLocationBase::CSndFileLocationBase() {
  // Empty strings let Append succeed and add nothing for a folder that was not set.
  basePath_[0] = u'\0';
  bankPath_[0] = u'\0';
  audioSrcPath_[0] = u'\0';
  langSpecificDirName_[0] = u'\0';
}

SNDRESULT CSndFileLocationBase::SetBasePath(const char16_t* path) {
  return SetPath(basePath_, path);
}

SNDRESULT CSndFileLocationBase::SetBankPath(const char16_t* path) {
  return SetPath(bankPath_, path);
}

SNDRESULT CSndFileLocationBase::SetAudioSrcPath(const char16_t* path) {
  return SetPath(audioSrcPath_, path);
}

SNDRESULT CSndFileLocationBase::SetLangSpecificDirName(const char16_t* dirName) {
  return SetPath(langSpecificDirName_, dirName);
}

SNDRESULT CSndFileLocationBase::SetPath(char16_t* field, const char16_t* value) {
  if (value == nullptr) {
    return SND_InvalidParameter;
  }
  const uint32_t length = SndWideLength(value, kSndMaxPath);
  auto lengthOf = [&](const char16_t* f) { return f == field ? length : SndWideLength(f, kSndMaxPath); };
  // The new value's length stands in for the field being set, and bank and audio folders count
  // once, as a path uses one of them. Lengths of 20, 6, 10 and 8 for base, bank, audio and
  // language give 20 + 10 + 8 = 38. A refused value leaves the old one in place.
  const uint32_t longest = lengthOf(basePath_) + std::max(lengthOf(bankPath_), lengthOf(audioSrcPath_)) +
                           lengthOf(langSpecificDirName_);
  if (longest >= kSndMaxPath) {
    return SND_InvalidParameter;
  }
  std::copy_n(value, length, field);
  field[length] = u'\0';
  return SND_Success;
}

SNDRESULT CSndFileLocationBase::GetFullFilePath(const char16_t* fileName, const SndFileSystemFlags* flags,
                                                SndOpenMode openMode, char16_t* out) const {
  // This return comes before `out` is touched, so the caller must not read it then.
  if (fileName == nullptr || SndWideLength(fileName, kSndMaxPath) >= kSndMaxPath) {
    return SND_InvalidParameter;
  }
  uint32_t length = 0;
  out[0] = u'\0';
  // A raw path leaves out the base folder only; a language folder is still put before the name
  // when reading.
  const bool rawPath = flags != nullptr && flags->companyId == 0 && flags->codecId == kSndCodecRawPath;
  if (!rawPath && !Append(out, length, basePath_)) {
    return SND_Fail;
  }
  // Files opened in another mode go directly under the base folder, whatever their flags say.
  if (flags != nullptr && openMode == SndOpenMode::Read) {
    if (flags->companyId == 0 && flags->codecId == kSndCodecBank && !Append(out, length, bankPath_)) {
      return SND_Fail;
    }
    if (flags->isLanguageSpecific && !Append(out, length, langSpecificDirName_)) {
      return SND_Fail;
    }
  }
  return Append(out, length, fileName) ? SND_Success : SND_Fail;
}

SNDRESULT CSndFileLocationBase::GetFullFilePath(uint32_t fileId, const SndFileSystemFlags* flags,
                                                char16_t* out) const {
  if (flags == nullptr || flags->companyId > 1) {
    return SND_Fail;
  }
  uint32_t length = 0;
  out[0] = u'\0';
  if (!Append(out, length, basePath_)) {
    return SND_Fail;
  }
  // No open mode reaches this overload, so the folder depends on the codec alone.
  const char16_t* const folder = flags->codecId == kSndCodecBank ? bankPath_ : audioSrcPath_;
  if (!Append(out, length, folder)) {
    return SND_Fail;
  }
  if (flags->isLanguageSpecific && !Append(out, length, langSpecificDirName_)) {
    return SND_Fail;
  }
  // The longest name by ID ("4294967295.bnk") and its NUL.
  constexpr uint32_t kIdNameRoom = 15;
  // Ten digits, four characters of extension and the terminator make 15. This one check covers the
  // unchecked writes below.
  if (kSndMaxPath - length < kIdNameRoom) {
    return SND_Fail;
  }
  const char* extension = ".wav";
  switch (flags->codecId) {
  case kSndCodecBank:
    extension = ".bnk";
    break;
  case kSndCodecXma:
    extension = ".xma";
    break;
  case kSndCodecVorbis:
    extension = ".ogg";
    break;
  default:
    break;
  }
  char digits[11];
  uint32_t numDigits = 0;
  uint32_t value = fileId;
  // Digits come out lowest first and are copied back in reverse: 305 is stored as 5, 0, 3 and
  // written as "305". Testing at the end gives ID 0 its one digit.
  do {
    digits[numDigits++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (numDigits > 0) {
    out[length++] = static_cast<char16_t>(digits[--numDigits]);
  }
  for (const char* c = extension; *c != '\0'; ++c) {
    out[length++] = static_cast<char16_t>(*c);
  }
  out[length] = u'\0';
  return SND_Success;
}
