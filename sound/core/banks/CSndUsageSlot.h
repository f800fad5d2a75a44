#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/ISndBankMedia.h"
#include "sound/core/banks/SndBankQueueItem.h"
#include "sound/core/engine/ISndBankUsage.h"

class CSndBankMgr;

// One entry of a bank's media index: where a medium lies in the bank's data chunk.
struct SndMediaIndexEntry {
  SndUniqueID mediaID; // 0: an empty entry
  uint32_t offset;     // from the start of the data chunk's body
  uint32_t size;
};

// One bank that is loaded or prepared: its data block, its media index, the objects it
// made or listed, and two counts that keep it alive. The load count is 1 while the bank
// is loaded, plus one for each source that plays media from its data block; the prepare
// count is one for each preparation (of the bank, or of an event whose elements it
// holds). The data block goes when the load count falls below 1, the slot when both
// counts are down and it is no longer listed.
//
// The bank thread makes, loads, prepares and unloads slots; the audio thread takes and
// gives back load references (sources, message 24). Counts and flags change under the
// bank list's lock, where the audio thread reads them.
class CSndUsageSlot final : public ISndBankUsage, public ISndBankMedia {
public:
  // Flag bits.
  static constexpr uint8_t kLoaded = 0x1;        // loaded as a bank (not only prepared)
  static constexpr uint8_t kOwnsIndex = 0x2;     // the media index is a copy of its own
  static constexpr uint8_t kMediaPrepared = 0x4; // its media are prepared into the media table
  static constexpr uint8_t kUnloading = 0x8;     // from its unload until its data block goes

  CSndUsageSlot(CSndBankMgr& manager, SndUniqueID bankID, SndMemPoolId poolId);
  ~CSndUsageSlot();
  CSndUsageSlot(const CSndUsageSlot&) = delete;
  CSndUsageSlot& operator=(const CSndUsageSlot&) = delete;

  SndUniqueID GetBankID() const { return m_bankID; }
  // The pool asked for at the load (-1: a pool of the bank's own), which the unload's
  // callback is given.
  SndMemPoolId GetLoadPoolId() const { return m_loadPoolId; }
  int32_t GetLoadCount() const { return m_loadCount.load(); }
  int32_t GetPrepareCount() const { return m_prepareCount.load(); }
  uint8_t GetFlags() const { return m_flags.load(); }
  // What the music engine's bank handler lists of the bank's items.
  CSndBankObjectList& GetObjects() { return m_objects; }
  const uint8_t* GetData() const { return m_pData; }
  uint32_t GetDataSize() const { return m_dataSize; }

  // A source that plays from the data block: one load reference more. Under the bank
  // list's lock (the media table's GetMedia).
  void AddRef() { m_loadCount.fetch_add(1); }
  // ISndBankUsage: one load reference less. The last one, under the bank list's lock so
  // that no source takes the bank's media meanwhile, gives the bank's media back to the
  // media table, frees the data block (and its pool when the slot made one), then calls
  // the unload's callback unless told not to; and when nothing else holds the slot, frees
  // it. Any thread; the slot may be gone when it returns.
  void Release(bool skipCallback) override;

  // Bank thread only: one prepare reference more or less. The last one gives back the
  // media this bank prepared and, when the bank is not loaded, unlists the slot and
  // releases its objects; the slot is freed when its load count is down too.
  void AddRefPrepare() { m_prepareCount.fetch_add(1); }
  void ReleasePrepare();

  // ISndBankMedia, bound to this bank: the bank manager's media code.
  SNDRESULT LoadMediaIndex(CSndBankReader& reader, uint32_t size) override;
  SNDRESULT ProcessDataChunk(CSndBankReader& reader, uint32_t size) override;
  SNDRESULT PrepareMediaFromBank(CSndBankReader& reader, uint32_t size) override;

private:
  friend class CSndBankMgr;
  friend class CSndBankList;

  // Under the bank list's lock: true for the one caller that is to free the slot.
  bool ClaimFreeLocked();
  // Frees the data block and the pool made for it.
  void FreeData();

  CSndBankMgr& m_manager;
  CSndUsageSlot* m_pNextListed = nullptr;
  const SndUniqueID m_bankID;

  // The data chunk's body: in place in a bank image, else read into a block of the
  // load's pool.
  uint8_t* m_pData = nullptr;
  uint32_t m_dataSize = 0;
  bool m_bDataInPlace = false;
  SndMemPoolId m_loadPoolId;                 // as asked
  SndMemPoolId m_poolId = kSndInvalidPoolId; // the block's pool
  bool m_bOwnsPool = false;

  // The index, and how far each kind of load has gone through it: the entries before a
  // cursor are the ones whose media references this bank holds, as a holder of its data
  // block (loaded) or as a prepared copy (prepared).
  SndMediaIndexEntry* m_pIndex = nullptr;
  uint32_t m_mediaCount = 0;
  uint32_t m_mediaLoaded = 0;
  uint32_t m_mediaPrepared = 0;

  // The unload's callback, made by the audio thread when the data block goes; through
  // the cookie registry for the game's commands.
  SndBankCallbackFunc m_unloadCallback = nullptr;
  void* m_unloadCookie = nullptr;
  bool m_bCallbackRegistered = false;

  CSndBankObjectList m_objects;
  std::atomic<int32_t> m_loadCount{0};
  std::atomic<int32_t> m_prepareCount{0};
  std::atomic<uint8_t> m_flags{0};
  uint32_t m_bankPrepareCount = 0; // PrepareBank references among the prepare count

  bool m_bReleasingData = false; // a Release frees the data block
  bool m_bFreeClaimed = false;
};
