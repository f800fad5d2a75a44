#pragma once
// A hook that looks in its loaded file packages before it looks for plain files.

#include "platform/system/CodePage.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/streaming/CSndFilePackage.h"
#include "sound/core/streaming/SndFileNameId.h"

template <class Hook> class CSndFilePackageLowLevelIO : public Hook {
public:
  CSndFilePackageLowLevelIO() = default;
  ~CSndFilePackageLowLevelIO() override = default;

  [[nodiscard]] SNDRESULT Open(uint32_t fileId, SndOpenMode openMode, SndFileSystemFlags* flags,
                               bool& syncOpen, SndFileDesc& out) override {
    if (openMode == SndOpenMode::Read && flags != nullptr && flags->companyId == 0) {
      const plat::CriticalSectionLock held(packagesLock_);
      for (const CSndFilePackage* package = packages_; package != nullptr; package = package->next) {
        if (package->LookUp(fileId, flags, this->deviceId_, out) == SND_Success) {
          syncOpen = true;
          return SND_Success;
        }
      }
    }
    return Hook::Open(fileId, openMode, flags, syncOpen, out);
  }

  [[nodiscard]] SNDRESULT Open(const char16_t* fileName, SndOpenMode openMode, SndFileSystemFlags* flags,
                               bool& syncOpen, SndFileDesc& out) override {
    if (fileName != nullptr && openMode == SndOpenMode::Read && flags != nullptr && flags->companyId == 0 &&
        flags->codecId == kSndCodecBank) {
      const uint32_t fileId = SndFileNameId(fileName);
      const plat::CriticalSectionLock held(packagesLock_);
      for (const CSndFilePackage* package = packages_; package != nullptr && fileId != kSndInvalidFileId;
           package = package->next) {
        if (package->HasBankTable() && package->LookUp(fileId, flags, this->deviceId_, out) == SND_Success) {
          syncOpen = true;
          return SND_Success;
        }
      }
    }
    return Hook::Open(fileName, openMode, flags, syncOpen, out);
  }

  // A file inside a package shares the package's handle, which stays open for the
  // package and for the package's other files still open.
  SNDRESULT Close(const SndFileDesc& desc) override {
    if (desc.blockSize == 0) {
      return Hook::Close(desc);
    }
    CSndFilePackage::ReleaseFile(desc);
    return SND_Success;
  }

  uint32_t GetBlockSize(const SndFileDesc& desc) override { return desc.blockSize != 0 ? desc.blockSize : 1; }

  // Opens the package `fileName` (under the base path) and appends it to the list, so
  // that packages are asked in the order they were loaded.
  [[nodiscard]] SNDRESULT LoadFilePackage(const char16_t* fileName, uint16_t languageId) {
    char16_t path[kSndMaxPath];
    const SNDRESULT pathResult = this->GetFullFilePath(fileName, nullptr, SndOpenMode::Read, path);
    if (pathResult != SND_Success) {
      return pathResult;
    }
    CSndFilePackage* package = nullptr;
    const SNDRESULT result = CSndFilePackage::Load(plat::Utf16ToUtf8(path).c_str(), languageId, package);
    if (result != SND_Success) {
      return result;
    }
    const plat::CriticalSectionLock held(packagesLock_);
    CSndFilePackage** tail = &packages_;
    while (*tail != nullptr) {
      tail = &(*tail)->next;
    }
    *tail = package;
    return SND_Success;
  }

  // Files found in the packages stay readable until they close.
  void UnloadAllFilePackages() {
    const plat::CriticalSectionLock held(packagesLock_);
    while (packages_ != nullptr) {
      CSndFilePackage* const package = packages_;
      packages_ = package->next;
      package->Unload();
    }
  }

protected:
  // The game may change its packages while the bank, audio and I/O threads open files.
  plat::CriticalSection packagesLock_;
  CSndFilePackage* packages_ GUARDED_BY(packagesLock_) = nullptr;
};
