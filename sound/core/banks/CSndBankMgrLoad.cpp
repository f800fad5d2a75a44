// Loads and unloads of banks on the bank thread: a load reads the bank into its usage
// slot, an unload hands the slot's end to the audio thread (message 24), which stops what
// plays of the bank before the bank's memory goes.
#include "sound/core/banks/CSndBankMgr.h"

#include <new>
#include <string>

#include "platform/system/CodePage.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndUsageSlot.h"
#include "sound/core/banks/SndBankFileName.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/engine/SndQueuedMsg.h"
#include "sound/core/streaming/StreamMgr.h"

template <class Done> bool CSndBankMgr::WaitForRelease(Done done) {
  while (!done()) {
    if (m_stop.load() != 0) {
      return done();
    }
    m_slotReleased.Wait(plat::kWaitInfinite);
  }
  return true;
}

SNDRESULT CSndBankMgr::LoadBankInternal(SndBankLoadKind kind, bool bankPreparation,
                                        const SndBankLoadArgs& where, void* cookie) {
  const bool load = kind == SndBankLoadKind::Load;
  CSndUsageSlot* slot = nullptr;
  for (;;) {
    bool unloading = false;
    {
      const plat::CriticalSectionLock lock(m_banks.GetLock());
      slot = m_banks.Get(where.bankID);
      if (slot != nullptr) {
        const uint8_t flags = slot->GetFlags();
        if ((flags & CSndUsageSlot::kLoaded) != 0) {
          return SND_BankAlreadyLoaded;
        }
        unloading = load && (flags & CSndUsageSlot::kUnloading) != 0;
        if (load && !unloading) {
          // Listed by its preparations: the load takes its reference as a new slot's
          // would, so that a source giving its own back never frees the loaded data.
          slot->AddRef();
          slot->m_loadPoolId = where.poolId;
        }
      }
    }
    if (!unloading) {
      break;
    }
    // The bank's last unload, which its preparations kept listed, has not ended yet on
    // the audio thread: its data block goes before a new one comes.
    CSndUsageSlot* const listed = slot;
    if (!WaitForRelease([&] { return (listed->GetFlags() & CSndUsageSlot::kUnloading) == 0; })) {
      return SND_Fail;
    }
  }

  const bool isNew = slot == nullptr;
  if (isNew) {
    slot = SndNew<CSndUsageSlot>(g_DefaultPoolId, *this, where.bankID, where.poolId);
    if (slot == nullptr) {
      return SND_Fail;
    }
    if (load) {
      slot->m_loadCount.store(1);
    } else {
      slot->m_prepareCount.store(1);
      slot->m_bankPrepareCount = bankPreparation ? 1 : 0;
    }
  }

  const uint32_t objectsBefore = slot->m_objects.Count();
  const SNDRESULT result = ReadBank(*slot, kind, where, cookie);
  if (result == SND_Success) {
    const plat::CriticalSectionLock lock(m_banks.GetLock());
    if (load) {
      slot->m_flags.fetch_or(CSndUsageSlot::kLoaded);
    }
    if (isNew) {
      m_banks.Set(*slot);
    }
    return SND_Success;
  }
  // What this read listed goes, and its reference with it; what the slot held before
  // stays with the references that hold it.
  slot->m_objects.ReleaseDownTo(objectsBefore);
  if (load) {
    {
      // A source that took a medium of the refused data keeps it; no other source does.
      const plat::CriticalSectionLock lock(m_banks.GetLock());
      slot->m_flags.fetch_or(CSndUsageSlot::kUnloading);
    }
    slot->Release(true);
  } else if (isNew) {
    slot->ReleasePrepare();
  }
  return result;
}

SNDRESULT CSndBankMgr::ReadBank(CSndUsageSlot& slot, SndBankLoadKind kind, const SndBankLoadArgs& where,
                                void* cookie) {
  (void)m_reader.SetBankLoadIOSettings(m_ioThroughput.load(), m_ioPriority.load());
  SNDRESULT result = SND_Success;
  if (kind == SndBankLoadKind::Load && where.source == SndBankSource::InMemory) {
    result = m_reader.SetMemory(where.memory, where.memorySize);
  } else {
    const bool byName = (kind != SndBankLoadKind::Load || where.source == SndBankSource::ByIdOrName) &&
                        SndBankFileName(*this, where.bankID) != nullptr;
    SND::ISndStdStream* stream = nullptr;
    result = OpenBankFile(where.bankID, byName, true, true, cookie, stream);
    if (result == SND_Success) {
      result = m_reader.SetFile(stream);
      if (result != SND_Success) {
        stream->Destroy();
      }
    }
  }
  if (result == SND_Success) {
    result = m_loader.ReadBank(m_reader, kind, slot.m_objects, &slot, &slot);
  }
  if (result == SND_Success && kind == SndBankLoadKind::Load) {
    result = CheckMediaLoaded(slot);
  } else if (result == SND_Success && kind != SndBankLoadKind::PrepareStructure) {
    result = CheckMediaPrepared(slot);
  }
  m_reader.CloseFile();
  return result;
}

SNDRESULT CSndBankMgr::OpenBankFile(SndUniqueID bankID, bool byName, bool languageSpecific,
                                    bool retryWithoutLanguage, void* cookie, SND::ISndStdStream*& out) {
  out = nullptr;
  SND::ISndStreamMgr* const streams = SND::ISndStreamMgr::m_pStreamMgr;
  if (streams == nullptr) {
    return SND_NoStreamMgr;
  }
  std::u16string name;
  if (byName) {
    const char* const ansi = SndBankFileName(*this, bankID);
    try {
      name = ansi != nullptr ? plat::AnsiToUtf16(ansi) : std::u16string();
    } catch (const std::bad_alloc&) {
      return SND_InsufficientMemory;
    }
  }
  SndFileSystemFlags flags;
  flags.codecId = kSndCodecBank;
  flags.customParam = cookie;
  flags.isLanguageSpecific = languageSpecific;
  const auto open = [&] {
    return name.empty() ? streams->CreateStd(bankID, &flags, SndOpenMode::Read, out, true)
                        : streams->CreateStd(name.c_str(), &flags, SndOpenMode::Read, out, true);
  };
  SNDRESULT result = open();
  if (result != SND_Success && languageSpecific && retryWithoutLanguage) {
    flags.isLanguageSpecific = false;
    result = open();
  }
  if (result != SND_Success) {
    out = nullptr;
  }
  return result;
}

SNDRESULT CSndBankMgr::UnloadBank(SndBankQueueItem& item, bool& deferred) {
  CSndUsageSlot* slot = nullptr;
  bool unlisted = false;
  {
    const plat::CriticalSectionLock lock(m_banks.GetLock());
    slot = m_banks.Get(item.unload.bankID);
    // A bank that is only prepared stays as it is: its preparations are given back by
    // their own unpreparations, which must find it listed.
    if (slot == nullptr || (slot->GetFlags() & CSndUsageSlot::kLoaded) == 0) {
      return SND_Success;
    }
    unlisted = BeginUnloadLocked(*slot);
  }
  // The slot reports the end, with the pool the bank was loaded with.
  deferred = true;
  UnloadBankSlot(*slot, unlisted, item.callback, item.cookie, true);
  return SND_Success;
}

bool CSndBankMgr::BeginUnloadLocked(CSndUsageSlot& slot) {
  slot.m_flags.fetch_and(static_cast<uint8_t>(~CSndUsageSlot::kLoaded));
  slot.m_flags.fetch_or(CSndUsageSlot::kUnloading);
  return slot.GetPrepareCount() == 0 && m_banks.Remove(slot);
}

void CSndBankMgr::UnloadBankSlot(CSndUsageSlot& slot, bool releaseObjects, SndBankCallbackFunc callback,
                                 void* cookie, bool registered) {
  // Objects that preparations of the bank still use stay until the last of them goes.
  if (releaseObjects) {
    slot.m_objects.ReleaseAll();
  }
  slot.m_unloadCallback = callback;
  slot.m_unloadCookie = cookie;
  slot.m_bCallbackRegistered = registered;
  SNDRESULT posted = SND_Fail;
  if (CSndAudioMgr* const audio = g_pAudioMgr) {
    SndMsgStopBankUsage msg{};
    msg.type = SndMsgType::StopBankUsage;
    msg.pUsage = &slot;
    posted = audio->GetQueue().PostAndRenderWithoutWaiting(msg, sizeof msg);
  }
  // The slot may be gone from here on.
  if (posted != SND_Success) {
    // No audio thread to finish the unload (or no room to ask it): it ends here, as
    // the message would have ended it.
    const plat::CriticalSectionLock lock(g_SndMainLock);
    CSndAudioMgr::StopBankUsage(slot);
  }
}

void CSndBankMgr::UnloadAllDone(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
  static_cast<CSndBankMgr*>(cookie)->m_bUnloadAllDone.store(true);
}

SNDRESULT CSndBankMgr::UnloadAll() {
  for (;;) {
    CSndUsageSlot* slot = nullptr;
    bool unlisted = false;
    {
      const plat::CriticalSectionLock lock(m_banks.GetLock());
      for (CSndUsageSlot* listed = m_banks.GetFirst(); listed != nullptr; listed = m_banks.GetNext(*listed)) {
        if ((listed->GetFlags() & CSndUsageSlot::kLoaded) != 0) {
          slot = listed; // the last one found goes first
        }
      }
      if (slot == nullptr) {
        return SND_Success;
      }
      unlisted = BeginUnloadLocked(*slot);
    }
    // One bank at a time, each finished by the audio thread before the next. When the
    // engine stops meanwhile, the banks left stay listed for its shut-down to unload,
    // and the one under way ends with the audio manager's last walk over its queue.
    m_bUnloadAllDone.store(false);
    UnloadBankSlot(*slot, unlisted, &UnloadAllDone, this, false);
    if (!WaitForRelease([this] { return m_bUnloadAllDone.load(); })) {
      return SND_Fail;
    }
  }
}

void CSndBankMgr::UnloadEverything() {
  (void)ClearPreparedEvents();
  // Bank preparations lose every prepare reference of their bank.
  for (;;) {
    CSndUsageSlot* slot = nullptr;
    {
      const plat::CriticalSectionLock lock(m_banks.GetLock());
      for (CSndUsageSlot* listed = m_banks.GetFirst(); listed != nullptr && slot == nullptr;
           listed = m_banks.GetNext(*listed)) {
        if (listed->m_bankPrepareCount != 0) {
          slot = listed;
        }
      }
    }
    if (slot == nullptr) {
      break;
    }
    slot->m_bankPrepareCount = 0;
    for (int32_t n = slot->GetPrepareCount(); n > 0; --n) {
      slot->ReleasePrepare(); // the last may free it
    }
  }
  // Then every bank still listed, without callbacks.
  for (;;) {
    CSndUsageSlot* slot = nullptr;
    {
      const plat::CriticalSectionLock lock(m_banks.GetLock());
      slot = m_banks.GetFirst();
      if (slot != nullptr) {
        m_banks.Remove(*slot);
      }
    }
    if (slot == nullptr) {
      break;
    }
    slot->m_objects.ReleaseAll();
    const bool loaded = (slot->GetFlags() & CSndUsageSlot::kLoaded) != 0;
    slot->m_flags.fetch_and(static_cast<uint8_t>(~CSndUsageSlot::kLoaded));
    for (int32_t n = slot->GetPrepareCount(); n > 0; --n) {
      slot->ReleasePrepare(); // a loaded slot outlives these; an unloaded one may go with the last
    }
    if (loaded) {
      slot->Release(true);
    }
  }
}

void CSndBankMgr::FreeSlot(CSndUsageSlot* slot) {
  {
    const plat::CriticalSectionLock lock(m_banks.GetLock());
    m_banks.Remove(*slot);
  }
  slot->m_objects.ReleaseAll();
  SndDelete(g_DefaultPoolId, slot);
}
