#pragma once
// One loaded file package: its open file and the look-up tables read from its header,
// all held in a pool of its own.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/SndFilePackageFormat.h"
#include "sound/core/streaming/SndStreamTypes.h"

class CSndFilePackage {
public:
  virtual ~CSndFilePackage() = default;

  // Opens the package at `path` (UTF-8, resolved by the platform) and reads its header.
  // SND_FileNotFound when it is missing, SND_BadMediaHeader for a malformed header,
  // SND_Fail without memory.
  [[nodiscard]] static SNDRESULT Load(const char* path, uint16_t languageId, CSndFilePackage*& out);
  // Gives the memory back and lets go of the package's file, which closes once no file
  // found in it is open any more; the object is gone afterwards.
  void Unload();

  // Fills `out` for the file, which holds the package's file open until ReleaseFile;
  // SND_FileNotFound when this package does not hold it, or holds it in blocks that the
  // device `deviceId` cannot read whole.
  [[nodiscard]] SNDRESULT LookUp(uint32_t fileId, const SndFileSystemFlags* flags, uint32_t deviceId,
                                 SndFileDesc& out) const;
  // The close of a file that LookUp found.
  static void ReleaseFile(const SndFileDesc& desc);
  bool HasBankTable() const { return bankTable_ != nullptr; }

  CSndFilePackage* next = nullptr;
  uint16_t languageId = 0;

private:
  CSndFilePackage() = default;

  const SndFilePackageTable* bankTable_ = nullptr;
  const SndFilePackageTable* soundTable_ = nullptr;
  class SharedFile;
  SharedFile* handle_ = nullptr;
  SndMemPoolId poolId_ = kSndInvalidPoolId;
  void* block_ = nullptr;
  SndFilePackageTable tables_[2];
};
