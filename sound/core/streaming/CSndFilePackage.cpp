#include "sound/core/streaming/CSndFilePackage.h"

#include <atomic>
#include <new>

#include "platform/system/File.h"
#include "sound/core/streaming/StreamMgr.h"

// The package's open file, shared with the files found in it: the game may unload its
// packages while their sounds still stream, and those streams read on until they close.
class CSndFilePackage::SharedFile final : public plat::File {
public:
  explicit SharedFile(plat::File&& file) : plat::File(std::move(file)) {}
  void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Close();
      delete this;
    }
  }

private:
  std::atomic<uint32_t> refs_{1}; // the package's own, and one per file found in it
};

namespace {

bool ReadExactly(const plat::File& file, uint64_t offset, void* buffer, size_t size) {
  size_t done = 0;
  return file.Read(offset, buffer, size, done) && done == size;
}

} // namespace

SNDRESULT CSndFilePackage::Load(const char* path, uint16_t languageId, CSndFilePackage*& out) {
  out = nullptr;
  plat::FileError error = plat::FileError::None;
  plat::File file = plat::File::Open(path, plat::FileMode::Read, &error);
  if (!file) {
    return error == plat::FileError::FileNotFound || error == plat::FileError::PathNotFound ? SND_FileNotFound
                                                                                            : SND_Fail;
  }
  const uint64_t packageSize = file.Size();
  uint8_t prefix[kSndPackagePrefixSize];
  if (!ReadExactly(file, 0, prefix, sizeof prefix)) {
    return SND_BadMediaHeader;
  }
  SndPackageLayout layout;
  const SNDRESULT prefixResult = SndReadPackagePrefix(prefix, packageSize, layout);
  if (prefixResult != SND_Success) {
    return prefixResult;
  }

  // One block: the package object, the decoded entries, then the raw tables as read.
  const uint32_t entriesOffset = (sizeof(CSndFilePackage) + 15) & ~15u;
  const uint64_t blockSize =
      entriesOffset + uint64_t{layout.MaxEntries()} * sizeof(SndFilePackageEntry) + layout.TablesSize() + 16;
  if (blockSize > UINT32_MAX) {
    return SND_BadMediaHeader;
  }
  const auto size = static_cast<uint32_t>(blockSize);
  const SndMemPoolId poolId =
      SND::MemoryMgr::CreatePool(nullptr, size, size, kSndPoolMallocMemory | kSndPoolFixedSizeBlocks, 16);
  if (poolId == kSndInvalidPoolId) {
    return SND_Fail;
  }
  auto* const block = static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(poolId));
  auto* const handle = block != nullptr ? new (std::nothrow) SharedFile(std::move(file)) : nullptr;
  if (handle == nullptr) {
    SND::MemoryMgr::ReleaseBlock(poolId, block);
    SND::MemoryMgr::DestroyPool(poolId);
    return SND_Fail;
  }
  auto* const entries = reinterpret_cast<SndFilePackageEntry*>(block + entriesOffset);
  uint8_t* const raw = block + entriesOffset + uint64_t{layout.MaxEntries()} * sizeof(SndFilePackageEntry);
  auto* const package = new (block) CSndFilePackage();
  package->poolId_ = poolId;
  package->block_ = block;
  package->handle_ = handle;
  package->languageId = languageId;
  SNDRESULT result = SND_BadMediaHeader;
  if (ReadExactly(*handle, kSndPackagePrefixSize, raw, layout.TablesSize())) {
    result = SndReadPackageTables(std::span<const uint8_t>(raw, layout.TablesSize()), layout, packageSize,
                                  entries, package->tables_[0], package->tables_[1]);
  }
  if (result != SND_Success) {
    package->Unload();
    return result;
  }
  package->bankTable_ = layout.bankTableSize != 0 ? &package->tables_[0] : nullptr;
  package->soundTable_ = layout.soundTableSize != 0 ? &package->tables_[1] : nullptr;
  out = package;
  return SND_Success;
}

void CSndFilePackage::Unload() {
  if (handle_ != nullptr) {
    handle_->Release();
  }
  const SndMemPoolId poolId = poolId_;
  void* const block = block_;
  this->~CSndFilePackage();
  if (poolId != kSndInvalidPoolId) {
    if (block != nullptr) {
      SND::MemoryMgr::ReleaseBlock(poolId, block);
    }
    SND::MemoryMgr::DestroyPool(poolId);
  }
}

SNDRESULT CSndFilePackage::LookUp(uint32_t fileId, const SndFileSystemFlags* flags, uint32_t deviceId,
                                  SndFileDesc& out) const {
  const SndFilePackageTable* table = soundTable_;
  if (flags != nullptr && flags->codecId == kSndCodecBank) {
    table = bankTable_ != nullptr && bankTable_->count != 0 ? bankTable_ : soundTable_;
  }
  if (table == nullptr || table->count == 0) {
    return SND_FileNotFound;
  }
  const uint32_t language = flags != nullptr && flags->isLanguageSpecific ? languageId : 0;
  const SndFilePackageEntry* const entry = table->Find(fileId, language);
  if (entry == nullptr) {
    return SND_FileNotFound;
  }
  // Every transfer of a file is made of whole blocks, and a device moves at most its
  // granularity at once: a file in larger blocks, or in blocks that do not divide it,
  // could never be read. Taken, it would fail every open and shadow a plain file that
  // would serve.
  const uint32_t granularity = SND::StreamMgr::GetDeviceGranularity(deviceId);
  if (granularity != 0 && (entry->blockSize > granularity || granularity % entry->blockSize != 0)) {
    return SND_FileNotFound;
  }
  out = SndFileDesc{};
  out.fileSize = static_cast<int64_t>(entry->fileSize);
  out.startBlock = entry->startBlock;
  out.blockSize = entry->blockSize;
  handle_->AddRef();
  out.handle = handle_;
  out.deviceId = deviceId;
  return SND_Success;
}

void CSndFilePackage::ReleaseFile(const SndFileDesc& desc) {
  if (desc.handle != nullptr) {
    static_cast<SharedFile*>(desc.handle)->Release();
  }
}
