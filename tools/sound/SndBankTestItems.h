#pragma once
// Item readers of every type the bank reader takes by registration, for the tests,
// fuzzing and benchmarks of the chunk loop until the sound hierarchy's own exist. They
// make objects of the right tables and read one convention, which the bank writer's
// MakeItem writes: the ID, then a mode byte (an action's after its type word); a sound
// whose mode has kSndTestWithSource carries a source record after it.
//
// What they were given reaches the observers; what they made is counted. Function
// pointers carry no state, so it is kept in statics: one load at a time.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "sound/core/SndTypes.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndParameterNodeBase.h"

class CSndUsageSlot;

namespace quill::tools {

// Bits of the mode byte.
inline constexpr uint8_t kSndTestComplete = 0x1;
inline constexpr uint8_t kSndTestWithSource = 0x2;
inline constexpr uint8_t kSndTestFail = 0x80;
// A code of its own, so that a failing read is told from the loop's failures.
inline constexpr SNDRESULT kSndTestReadFailure = SND_NotImplemented;

class SndTestBankObject final : public CSndParameterNodeBase {
public:
  SndTestBankObject(SndUniqueID id, SndIndexTable table, uint8_t type, uint32_t typeWord);
  ~SndTestBankObject() override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  void ClearGameObject(CSndRegisteredObj*) override {}

  const SndIndexTable table;
  const uint8_t type;
  const uint32_t typeWord; // actions
  bool complete = false;
  uint32_t reads = 0;
};

// One read as an observer sees it; the source record only for sounds that carry one.
struct SndTestItemRead {
  uint8_t type;
  const CSndIndexable& object;
  const SndBankItem& item;
  const SndSourceRecord* source;
};

struct SndTestBankItems {
  static SndIndexTable TableOf(uint8_t type);
  // Registers a reader for every registrable type and the master-bus hooks.
  static void RegisterAll();
  static void UnregisterAll();
  // Gives back the master feedback bus and the handler's objects.
  static void ReleaseHeld();
  // ReleaseHeld, and the counts, observers and the handler's answer back to their start.
  static void Reset();

  // Makes an object of that type, entered in its table (events are not); counted, and
  // null once `failCreationFrom` objects were made.
  static SndTestBankObject* Make(uint8_t type, SndUniqueID id, uint32_t typeWord = 0);

  // The external bank handler: reads types 10 to 13 (an object each, held until Reset),
  // answers 3 for the rest.
  static SNDRESULT MusicHandler(const uint8_t* item, CSndUsageSlot* bank, uint32_t size);

  static inline int created = 0;
  static inline int destroyed = 0;
  static inline int failCreationFrom = 1 << 30;
  static inline int masterBusClears = 0;
  // The master feedback bus, with a reference; a new feedback bus becomes it when none is set.
  static inline CSndIndexable* masterMotionBus = nullptr;
  static inline SNDRESULT handlerAnswer = SND_Success;
  static inline std::vector<CSndIndexable*> handlerObjects;

  static inline std::function<void(const SndTestItemRead&)> onRead;
  // The handler's items: type, body (the ID first), the bank it loads into.
  static inline std::function<void(uint8_t, std::span<const uint8_t>, CSndUsageSlot*)> onHandled;
};

} // namespace quill::tools
