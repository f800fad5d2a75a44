#pragma once
// The four folders under which the game's hook looks for files.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/SndStreamTypes.h"

class CSndFileLocationBase {
public:
  CSndFileLocationBase();
  virtual ~CSndFileLocationBase() = default;

  // SND_InvalidParameter when base path + the longer of bank and audio-source path +
  // language folder, with the new text in its place, would reach the path limit; the old
  // value stays.
  [[nodiscard]] SNDRESULT SetBasePath(const char16_t* path);
  [[nodiscard]] SNDRESULT SetBankPath(const char16_t* path);
  [[nodiscard]] SNDRESULT SetAudioSrcPath(const char16_t* path);
  [[nodiscard]] SNDRESULT SetLangSpecificDirName(const char16_t* dirName);

protected:
  // The full path of a file by name or by ID, NUL-terminated in `out` (kSndMaxPath
  // characters). SND_InvalidParameter for a missing or too long name, SND_Fail when the
  // path does not fit.
  [[nodiscard]] SNDRESULT GetFullFilePath(const char16_t* fileName, const SndFileSystemFlags* flags,
                                          SndOpenMode openMode, char16_t* out) const;
  [[nodiscard]] SNDRESULT GetFullFilePath(uint32_t fileId, const SndFileSystemFlags* flags,
                                          char16_t* out) const;

  char16_t basePath_[kSndMaxPath];
  char16_t bankPath_[kSndMaxPath];
  char16_t audioSrcPath_[kSndMaxPath];
  char16_t langSpecificDirName_[kSndMaxPath];

private:
  [[nodiscard]] SNDRESULT SetPath(char16_t* field, const char16_t* value);
};

// Length of a wide text of at most `limit` characters; `limit` when it is longer.
uint32_t SndWideLength(const char16_t* text, uint32_t limit);
