#pragma once
// How the bank reader makes and reads the objects of each item type. The sound
// hierarchy registers its classes here when the engine starts, so that the core reads
// their items without knowing them; dialogue events (type 15) are the core's own.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/engine/CSndIndex.h"

class CSndIndexable;

// One item as its reader gets it.
struct SndBankItem {
  const uint8_t* body = nullptr; // the object's ID first; valid only during the read
  uint32_t size = 0;
  bool alreadyExists = false; // a listed object read again so that this bank completes it
  bool feedback = false;      // the bank's nodes carry feedback fields
  SndUniqueID bankID = 0;
};

struct SndBankItemReader {
  SndIndexTable table = SndIndexTable::AudioNodes;
  // A new object with one reference, already in its table unless `addToIndex` is set;
  // null when memory fails.
  CSndIndexable* (*create)(SndUniqueID id) = nullptr;
  // For actions in place of `create`: the factory, given the action type (the body's
  // second word).
  CSndIndexable* (*createAction)(uint32_t actionType, SndUniqueID id) = nullptr;
  // Fills the object from the item; 1 or a failure.
  SNDRESULT (*read)(CSndIndexable& object, const SndBankItem& item) = nullptr;
  // Whether a listed object is not complete yet and is read again (null: never). It is
  // given whatever object of the table has the item's ID, which a bank may have made
  // of another type (a bus and a sound share the node table): it answers false for an
  // object not of its own type, so that no read goes into an object of another class.
  bool (*needsReread)(CSndIndexable& object) = nullptr;
  // For objects that enter their table only once read (events, dialogue events).
  void (*addToIndex)(CSndIndexable& object) = nullptr;
};

// The master buses, which loads must not disturb by accident.
struct SndBankBusHooks {
  // Forgets the master bus, so that the next bus read becomes it.
  void (*clearMasterBus)() = nullptr;
  // Forgets the master feedback bus and returns it with a reference, or null.
  CSndIndexable* (*clearMasterMotionBus)() = nullptr;
  // Sets the master feedback bus when none is set.
  void (*setMasterMotionBus)(CSndIndexable* bus) = nullptr;
};

class CSndBankItemRegistry {
public:
  // Types 1-9, 14 and 16-19 (music types go to the external handler, dialogue events
  // are built in); false for any other. Null unregisters. The reader is kept by pointer.
  // Registration happens before banks load, on the thread that starts the engine.
  static bool Register(SndBankItemType type, const SndBankItemReader* reader);
  static void UnregisterAll();
  // Null when the type has no reader.
  static const SndBankItemReader* Find(uint8_t type);

  static void SetBusHooks(const SndBankBusHooks* hooks) { s_pBusHooks = hooks; }
  // Null when no hierarchy is there to ask.
  static const SndBankBusHooks* GetBusHooks() { return s_pBusHooks; }

private:
  static const SndBankItemReader* s_readers[kSndNumBankItemTypes];
  static const SndBankBusHooks* s_pBusHooks;
};
