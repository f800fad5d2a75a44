/*
 * Creates and tears down the stream manager, its devices and its streams. Create sets up the pool
 * and the manager, and must come before CreateDevice, which enters devices in a table where the
 * index is the device ID. A request for a stream passes through CreateStream: the resolver opens
 * the file or leaves it for later, the file's descriptor names the device, and the new stream is
 * set up and handed to that device. Until that last step succeeds, the file and the open record
 * belong to CreateStream, which cleans up both. CSndStreamMgr::Destroy undoes everything in an
 * order that keeps the pool until last.
 */
#include "sound/core/streaming/CSndStreamMgr.h"

#include <new>

#include "sound/core/streaming/CSndAutoStream.h"
#include "sound/core/streaming/CSndDeviceBlocking.h"
#include "sound/core/streaming/CSndDeviceDeferred.h"
#include "sound/core/streaming/CSndStdStream.h"
#include "sound/core/streaming/CSndStmTask.h"
#include "sound/core/streaming/SndStreamMemory.h"

SND::ISndStreamMgr* SND::ISndStreamMgr::m_pStreamMgr = nullptr;

namespace {

constexpr uint32_t kStreamMgrPoolBlockSize = 32;

// The count covers empty entries too: destroying a device nulls its entry and moves no other, so
// the remaining IDs stay valid.
struct SndStreamMgrState {
  CSndDeviceBase** devices = nullptr;
  uint32_t numDevices = 0;
  uint32_t capacity = 0;
};

SndStreamMgrState s_state;

// Null stands for both an ID past the end and one whose device has been destroyed.
CSndDeviceBase* DeviceAt(uint32_t deviceId) {
  return deviceId < s_state.numDevices ? s_state.devices[deviceId] : nullptr;
}

// The index of the first empty entry, appending one when there is none.
bool FreeEntry(uint32_t& index) {
  // An emptied entry is used again, so a new device can get the ID of a destroyed one. With
  // devices 0 and 2 alive, the next one becomes 1.
  for (index = 0; index < s_state.numDevices; ++index) {
    if (s_state.devices[index] == nullptr) {
      return true;
    }
  }
  if (s_state.numDevices == s_state.capacity) {
    const uint32_t capacity = s_state.capacity + 1;
    auto* const grown = static_cast<CSndDeviceBase**>(
        SND::MemoryMgr::Malloc(g_StreamMgrPoolId, static_cast<uint32_t>(capacity * sizeof(CSndDeviceBase*))));
    // The old table is still in place here, so running out of memory costs no existing device.
    if (grown == nullptr) {
      return false;
    }
    for (uint32_t i = 0; i < s_state.numDevices; ++i) {
      grown[i] = s_state.devices[i];
    }
    SND::MemoryMgr::Free(g_StreamMgrPoolId, s_state.devices);
    s_state.devices = grown;
    s_state.capacity = capacity;
  }
  index = s_state.numDevices++;
  // The entry stays null until CreateDevice has a working device. If that fails, the next call
  // finds the same entry again and the table does not grow.
  s_state.devices[index] = nullptr;
  return true;
}

// A device of the scheduler's kind over `hook`; null when the hook is not of that kind
// or the pool is full.
template <class Device, class Hook> CSndDeviceBase* NewDevice(SND::StreamMgr::ISndLowLevelIOHook* hook) {
  // A null hook also casts to null, so a missing hook and one of the wrong kind both end here,
  // before memory is taken.
  auto* const typed = dynamic_cast<Hook*>(hook);
  void* const memory = typed != nullptr ? SND::MemoryMgr::Malloc(g_StreamMgrPoolId, sizeof(Device)) : nullptr;
  if (memory == nullptr) {
    return nullptr;
  }
  auto* const device = new (memory) Device();
  device->SetHook(typed);
  return device;
}

// Memory shortage: every device frees the streams it may free now.
void FreeDestroyedStreamsOfAllDevices() {
  for (uint32_t i = 0; i < s_state.numDevices; ++i) {
    if (CSndDeviceBase* const device = s_state.devices[i]) {
      device->FreeDestroyedStreams();
    }
  }
}

// Memory for a stream of `priority` over `device`. When the pool is full, the streams
// already destroyed go first; then the device's least urgent one below `priority` gives
// way, and the new stream takes the block kept aside for this. The memory of the one that
// gave way comes back only once its owner destroys it, so no stream gives way while no
// block is kept aside: it would be lost without making room.
void* AllocateStream(CSndDeviceBase& device, int8_t priority) {
  void* memory = SndStreamMemory::Alloc();
  if (memory != nullptr) {
    return memory;
  }
  FreeDestroyedStreamsOfAllDevices();
  memory = SndStreamMemory::Alloc();
  if (memory != nullptr) {
    return memory;
  }
  void* const spare = SndStreamMemory::TakeSpare();
  // If no stream can give way, the block goes back to be kept for a later, more urgent request. If
  // one does, its own block returns through CSndStmTask::Free, which reports that it gave way.
  if (spare != nullptr && !device.KillLowestPriorityStream(priority)) {
    SndStreamMemory::PutBackSpare(spare);
    return nullptr;
  }
  return spare;
}

// A stream over `device` in the stream-manager pool; null when even that fails.
template <class Stream, class... Args>
Stream* NewStream(CSndDeviceBase& device, int8_t priority, const Args&... args) {
  void* const memory = AllocateStream(device, priority);
  return memory != nullptr ? new (memory) Stream(&device, args...) : nullptr;
}

// Hands a stream whose set-up gave `result` to its device, or frees it when the set-up
// failed (its file then stays with the caller). False when there is no stream to hand.
bool Adopt(CSndDeviceBase& device, CSndStmTask* stream, SNDRESULT result) {
  if (stream == nullptr) {
    return false;
  }
  if (result != SND_Success) {
    // The stream was never added to the device's task list, so it can be freed here rather than on
    // the I/O thread.
    stream->Free();
    return false;
  }
  device.AddTask(stream);
  return true;
}

// The copy must be complete, because the I/O thread opens the file by it later. A name of
// kSndMaxPath * 16 characters or more is therefore refused, not cut as in SetName: a shortened
// path would name another file.
SNDRESULT CopyName(const char16_t* name, char16_t*& out) {
  uint32_t length = 0;
  while (name[length] != u'\0') {
    if (++length >= kSndMaxPath * 16) {
      return SND_InvalidParameter;
    }
  }
  out = static_cast<char16_t*>(SND::MemoryMgr::Malloc(g_StreamMgrPoolId, (length + 1) * sizeof(char16_t)));
  if (out == nullptr) {
    return SND_InsufficientMemory;
  }
  // The bound includes `length` itself, which copies the terminator.
  for (uint32_t i = 0; i <= length; ++i) {
    out[i] = name[i];
  }
  return SND_Success;
}

} // namespace

SND::ISndStreamMgr::~ISndStreamMgr() {
  m_pStreamMgr = nullptr;
}

namespace SND::StreamMgr {

ISndStreamMgr* Create(const SndStreamMgrSettings& settings) {
  if (!MemoryMgr::IsInitialized()) {
    return nullptr;
  }
  // A second call gets the existing manager, and its settings are ignored.
  if (ISndStreamMgr::m_pStreamMgr != nullptr) {
    return ISndStreamMgr::m_pStreamMgr;
  }
  if (g_StreamMgrPoolId == kSndInvalidPoolId) {
    g_StreamMgrPoolId =
        MemoryMgr::CreatePool(nullptr, settings.memorySize, kStreamMgrPoolBlockSize, kSndPoolMallocMemory, 0);
    if (g_StreamMgrPoolId == kSndInvalidPoolId) {
      return nullptr;
    }
  }
  void* const memory = MemoryMgr::Malloc(g_StreamMgrPoolId, sizeof(CSndStreamMgr));
  if (memory == nullptr) {
    // Dropping the pool and its ID lets a later call start afresh with its own memory size.
    MemoryMgr::DestroyPool(g_StreamMgrPoolId);
    g_StreamMgrPoolId = kSndInvalidPoolId;
    return nullptr;
  }
  ISndStreamMgr::m_pStreamMgr = new (memory) CSndStreamMgr();
  // The block is set aside before the manager is handed out, so before streams can compete for the
  // pool.
  SndStreamMemory::KeepSpare();
  return ISndStreamMgr::m_pStreamMgr;
}

uint32_t CreateDevice(const SndDeviceSettings& settings, ISndLowLevelIOHook* hook) {
  if (ISndStreamMgr::m_pStreamMgr == nullptr) {
    return kSndInvalidDeviceId;
  }
  uint32_t index = 0;
  if (!FreeEntry(index)) {
    return kSndInvalidDeviceId;
  }
  CSndDeviceBase* device = nullptr;
  // Blocking wins when both flags are set. With neither, the device stays null and the call fails
  // below.
  if ((settings.schedulerTypeFlags & kSndSchedulerBlocking) != 0) {
    device = NewDevice<CSndDeviceBlocking, ISndIOHookBlocking>(hook);
  } else if ((settings.schedulerTypeFlags & kSndSchedulerDeferred) != 0) {
    device = NewDevice<CSndDeviceDeferred, ISndIOHookDeferred>(hook);
  }
  if (device == nullptr) {
    return kSndInvalidDeviceId;
  }
  if (device->Init(settings, index) != SND_Success) {
    device->Destroy();
    return kSndInvalidDeviceId;
  }
  // Entered only after Init succeeded, so DeviceAt cannot return a device that is half set up.
  s_state.devices[index] = device;
  return index;
}

SNDRESULT DestroyDevice(uint32_t deviceId) {
  CSndDeviceBase* const device = DeviceAt(deviceId);
  if (device == nullptr) {
    return SND_InvalidParameter;
  }
  // The entry is cleared first, so a lookup made while the device shuts down finds nothing.
  s_state.devices[deviceId] = nullptr;
  device->Destroy();
  return SND_Success;
}

uint32_t GetDeviceGranularity(uint32_t deviceId) {
  const CSndDeviceBase* const device = DeviceAt(deviceId);
  return device != nullptr ? device->Granularity() : 0;
}
} // namespace SND::StreamMgr

SNDRESULT CSndStreamMgr::Destroy() {
  // Without a resolver, Open and OpenDeferred fail from here on, so no further file is opened
  // during the shutdown.
  SND::StreamMgr::SetFileLocationResolver(nullptr);
  for (uint32_t i = 0; i < s_state.numDevices; ++i) {
    if (CSndDeviceBase* const device = s_state.devices[i]) {
      s_state.devices[i] = nullptr;
      device->Destroy();
    }
  }
  // The table, the spare block and the manager itself go back before the pool that holds them is
  // destroyed. Resetting the state leaves an empty table for a later Create.
  SND::MemoryMgr::Free(g_StreamMgrPoolId, s_state.devices);
  s_state = SndStreamMgrState{};
  SndStreamMemory::DropSpare();
  if (SND::MemoryMgr::IsInitialized() && g_StreamMgrPoolId != kSndInvalidPoolId) {
    // The manager was built by placement new, so its destructor is called by hand. After the Free
    // below, only statics, globals and locals may be used, since `this` no longer exists.
    this->~CSndStreamMgr();
    SND::MemoryMgr::Free(g_StreamMgrPoolId, this);
  }
  m_pStreamMgr = nullptr;
  const SNDRESULT result = SND::MemoryMgr::DestroyPool(g_StreamMgrPoolId);
  g_StreamMgrPoolId = kSndInvalidPoolId;
  return result;
}

SNDRESULT CSndStreamMgr::Open(const Request& request, SndFileDesc& desc, bool& opened,
                              CSndDeviceBase*& device) {
  SND::StreamMgr::ISndFileLocationResolver* const resolver = SND::StreamMgr::GetFileLocationResolver();
  if (resolver == nullptr) {
    return SND_Fail;
  }
  if (request.flags != nullptr) {
    // This writes into the caller's own flags, and does so before MakeOpenRecord copies them, so a
    // deferred open sees the same value.
    request.flags->isAutomaticStream = request.automatic;
  }
  // `opened` carries a value both ways: whether the file must be open on return, then whether it
  // is. A request that allows a late open may still come back with the file open.
  opened = request.syncOpen;
  const SNDRESULT result =
      request.fileName != nullptr
          ? resolver->Open(request.fileName, request.openMode, request.flags, opened, desc)
          : resolver->Open(request.fileId, request.openMode, request.flags, opened, desc);
  if (result != SND_Success) {
    return result;
  }
  device = DeviceAt(desc.deviceId);
  if (device == nullptr) {
    // No device will ever close what the resolver opened: its own hook does it now.
    auto* const hook = dynamic_cast<SND::StreamMgr::ISndLowLevelIOHook*>(resolver);
    if (opened && hook != nullptr) {
      hook->Close(desc);
    }
    return SND_Fail;
  }
  return SND_Success;
}

// The record outlives the request, so flags and name are copied and the caller's pointers need to
// last only for the call.
SndOpenRecord* CSndStreamMgr::MakeOpenRecord(const Request& request) {
  void* const memory = SND::MemoryMgr::Malloc(g_StreamMgrPoolId, sizeof(SndOpenRecord));
  if (memory == nullptr) {
    return nullptr;
  }
  auto* const record = new (memory) SndOpenRecord{};
  record->fileId = request.fileId;
  record->openMode = request.openMode;
  if (request.flags != nullptr) {
    record->flags = *request.flags;
    record->flags.customParam = request.flags->customParam;
    record->hasFlags = true;
  }
  if (request.fileName != nullptr && CopyName(request.fileName, record->fileName) != SND_Success) {
    SndFreeOpenRecord(record);
    return nullptr;
  }
  return record;
}

// `make` returns true once the stream owns the file or the record. On false both are still held
// here, and whichever of the two exists is released below.
template <class Make> SNDRESULT CSndStreamMgr::CreateStream(const Request& request, Make make) {
  SndFileDesc desc;
  bool opened = false;
  CSndDeviceBase* device = nullptr;
  const SNDRESULT open = Open(request, desc, opened, device);
  if (open != SND_Success) {
    return open;
  }
  SndOpenRecord* record = nullptr;
  // A null record tells SetUpCommon that the file is open, so one is made only when it is not. If
  // that fails, there is no file to close.
  if (!opened && (record = MakeOpenRecord(request)) == nullptr) {
    return SND_Fail;
  }
  SNDRESULT result = SND_Fail;
  if (make(*device, desc, record, result)) {
    return SND_Success;
  }
  if (opened) {
    device->CloseFile(desc);
  }
  SndFreeOpenRecord(record);
  // Only a bad parameter is reported as such; other set-up errors, such as a block size that does
  // not fit the granularity, become SND_Fail.
  return result == SND_InvalidParameter ? result : SND_Fail;
}

SNDRESULT CSndStreamMgr::CreateStdStream(const Request& request, SND::ISndStdStream*& out) {
  out = nullptr;
  return CreateStream(request, [&](CSndDeviceBase& device, const SndFileDesc& desc, SndOpenRecord* record,
                                   SNDRESULT& result) {
    // A standard stream counts as the most urgent one when memory runs short.
    CSndStdStream* const stream = NewStream<CSndStdStream>(device, kSndMaxPriority, desc);
    result = stream != nullptr ? stream->SetUp(record) : SND_Fail;
    // Adopt frees a stream whose set-up failed, so `out` is set from its answer and cannot point
    // at freed memory.
    out = Adopt(device, stream, result) ? stream : nullptr;
    return out != nullptr;
  });
}

SNDRESULT CSndStreamMgr::CreateAutoStream(const Request& request, const SndAutoStmHeuristics& heuristics,
                                          const SndAutoStmBufSettings* bufferSettings,
                                          SND::ISndAutoStream*& out) {
  out = nullptr;
  // The negated form also refuses NaN: NaN >= 0 is false, while a plain test for throughput < 0
  // would let it pass.
  if (!(heuristics.throughput >= 0.0f) || heuristics.priority < kSndMinPriority ||
      heuristics.priority > kSndMaxPriority) {
    return SND_InvalidParameter;
  }
  // Streams of one file share cached data only when the file ID names it alone. A
  // language-specific ID names one file per language, and the language can change while
  // the device still holds the bytes of the old one.
  const bool keyed =
      request.fileName == nullptr &&
      (request.flags == nullptr || (request.flags->companyId == 0 && !request.flags->isLanguageSpecific));
  // File ID 7 without flags gets key 7; the same ID with a company ID of 1 gets kSndNoCacheKey, as
  // does a file opened by name.
  const uint32_t cacheKey = keyed ? request.fileId : kSndNoCacheKey;
  return CreateStream(request, [&](CSndDeviceBase& device, const SndFileDesc& desc, SndOpenRecord* record,
                                   SNDRESULT& result) {
    // Memory is asked for at the stream's own priority, so unlike a standard stream it can
    // displace only streams less urgent than itself.
    CSndAutoStream* const stream = NewStream<CSndAutoStream>(device, heuristics.priority, desc, cacheKey);
    result = stream != nullptr ? stream->SetUp(record, heuristics, bufferSettings) : SND_Fail;
    out = Adopt(device, stream, result) ? stream : nullptr;
    return out != nullptr;
  });
}

SNDRESULT CSndStreamMgr::CreateStd(uint32_t fileId, SndFileSystemFlags* flags, SndOpenMode openMode,
                                   SND::ISndStdStream*& out, bool syncOpen) {
  // A null name in the request is what selects the ID, in Open as well as in OpenDeferred.
  return CreateStdStream(Request{nullptr, fileId, flags, openMode, syncOpen, false}, out);
}

SNDRESULT CSndStreamMgr::CreateStd(const char16_t* fileName, SndFileSystemFlags* flags, SndOpenMode openMode,
                                   SND::ISndStdStream*& out, bool syncOpen) {
  out = nullptr;
  // Passed on, a null name would be taken as a request by ID and would ask for file 0.
  if (fileName == nullptr) {
    return SND_InvalidParameter;
  }
  return CreateStdStream(Request{fileName, 0, flags, openMode, syncOpen, false}, out);
}

SNDRESULT CSndStreamMgr::CreateAuto(uint32_t fileId, SndFileSystemFlags* flags,
                                    const SndAutoStmHeuristics& heuristics,
                                    const SndAutoStmBufSettings* bufferSettings, SND::ISndAutoStream*& out,
                                    bool syncOpen) {
  return CreateAutoStream(Request{nullptr, fileId, flags, SndOpenMode::Read, syncOpen, true}, heuristics,
                          bufferSettings, out);
}

SNDRESULT CSndStreamMgr::CreateAuto(const char16_t* fileName, SndFileSystemFlags* flags,
                                    const SndAutoStmHeuristics& heuristics,
                                    const SndAutoStmBufSettings* bufferSettings, SND::ISndAutoStream*& out,
                                    bool syncOpen) {
  // The early return below skips CreateAutoStream, which otherwise clears `out`, so it is cleared
  // here as well.
  out = nullptr;
  if (fileName == nullptr) {
    return SND_InvalidParameter;
  }
  return CreateAutoStream(Request{fileName, 0, flags, SndOpenMode::Read, syncOpen, true}, heuristics,
                          bufferSettings, out);
}
