#pragma once
// The chunk loop: reads one bank through the reader and hands each chunk to whoever
// keeps its content — the global settings to the state and game-parameter managers,
// the media to the bank manager's media code, the items to the readers registered by
// type, the bank names to the bank-name map, the environment curves to the
// environments manager.
//
// Runs on the bank thread. Objects are made and read under the engine's main lock; the
// managers of game syncs and environments are touched only under it.
//
// A chunk is checked against the bank, and its fields against the chunk, before any of
// it is used; the settings, names and curves of a chunk are checked whole before any
// of them is applied, so a refused chunk changes nothing. A refused bank leaves only its
// object list, whose release leaves the object index as it was.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/banks/SndBankFormat.h"

class CSndBankObjectList;
class CSndBankReader;
class CSndIndexable;
class CSndUsageSlot;
class ISndBankMedia;
struct SndBankItemReader;

namespace plat {
class ByteReader;
} // namespace plat

class CSndBankLoader {
public:
  CSndBankLoader() = default;
  CSndBankLoader(const CSndBankLoader&) = delete;
  CSndBankLoader& operator=(const CSndBankLoader&) = delete;

  // Reads the bank the reader is set to, from its header to its end. The objects go to
  // `objects`; `media` (null: the media chunks are skipped) takes the media chunks; the
  // external bank handler gets `slot` as the bank it loads into.
  // 1, or the first failure: 7 bad chunk header or short skip, 56 short read, 64 wrong
  // version, 52 no memory, 2 an object that could not be made, or a reader's result.
  SNDRESULT ReadBank(CSndBankReader& reader, SndBankLoadKind kind, CSndBankObjectList& objects,
                     ISndBankMedia* media, CSndUsageSlot* slot = nullptr);

  // Of the last bank header read (taken even when its version is refused).
  SndUniqueID GetBankID() const { return m_bankID; }
  bool HasFeedbackData() const { return m_bFeedback != 0; }
  // Set before the first bus is read, never cleared.
  bool BusRead() const { return m_bBusRead != 0; }

private:
  SNDRESULT ReadHeader();
  SNDRESULT ReadChunks();
  SNDRESULT ReadChunk(uint32_t tag, uint32_t size);
  SNDRESULT ReadMediaIndex(uint32_t size);
  SNDRESULT ReadData(uint32_t size);
  SNDRESULT ReadGlobalSettings(uint32_t size);
  SNDRESULT ReadHierarchy(uint32_t size);
  SNDRESULT ReadItem(uint8_t type, uint32_t size);
  SNDRESULT ReadIndexedItem(uint8_t type, const SndBankItemReader& itemReader, const uint8_t* body,
                            uint32_t size);
  SNDRESULT ReadExternalItem(uint8_t type, uint32_t size);
  SNDRESULT ReadBankNames(uint32_t size);
  SNDRESULT ReadEnvironments(uint32_t size);

  // One walk over a settings or names chunk: checks it (`apply` false), then applies it.
  static SNDRESULT WalkGlobalSettings(plat::ByteReader& body, bool apply);
  static SNDRESULT WalkBankNames(plat::ByteReader& body, bool apply);

  // A new object of the item, read; null with the failure in `result`.
  CSndIndexable* CreateAndRead(uint8_t type, const SndBankItemReader& itemReader, const uint8_t* body,
                               uint32_t size, SNDRESULT& result);

  // Of the load under way.
  CSndBankReader* m_pReader = nullptr;
  CSndBankObjectList* m_pObjects = nullptr;
  ISndBankMedia* m_pMedia = nullptr;
  CSndUsageSlot* m_pSlot = nullptr;
  SndBankLoadKind m_kind = SndBankLoadKind::Load;
  bool m_bIndexSeen = false;
  bool m_bDataSeen = false;

  SndUniqueID m_bankID = 0;
  uint8_t m_bFeedback = 0;
  uint8_t m_bBusRead = 0;
};
