// Any bytes as a sound bank, read twice: from memory, then through a stream served from
// memory, block by block through a small buffer. Both reads must give the same result
// and hand the same items to the readers; after each, releasing the bank's objects and
// stopping the managers it filled must leave the object index empty and the pool as it
// was. When the frame asks for them, actions and events are read by the hierarchy's
// own readers: each action read has its delay and fade drawn as a post draws them, and
// each event's list is walked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BankReaderFuzzInput.h"
#include "platform/system/Random.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankObjectList.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/ISndBankMedia.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndBankTestItems.h"
#include "tools/sound/SndMemoryStdStream.h"

namespace {

using quill::tools::SndTestBankItems;

// What the readers were given, in order: type, ID, size, a sum over the body, and so on.
std::vector<uint32_t> g_calls;

void Observe(const quill::tools::SndTestItemRead& read) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < read.item.size; ++i) {
    sum = sum * 31 + read.item.body[i];
  }
  g_calls.insert(g_calls.end(),
                 {read.type, read.object.GetID(), read.item.size, sum, read.item.alreadyExists});
  uint32_t id = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    id |= static_cast<uint32_t>(read.item.body[i]) << (8 * i);
  }
  if (id != read.object.GetID()) {
    __builtin_trap(); // the body handed on is not the item's
  }
  if (read.source != nullptr && read.source->paramSize != 0) {
    const uint8_t* const params = read.source->params;
    if (params < read.item.body || params + read.source->paramSize > read.item.body + read.item.size) {
      __builtin_trap(); // the parameter block must lie in its item
    }
    g_calls.insert(g_calls.end(), params, params + read.source->paramSize);
  }
}

// The readers of actions and events: the tools' test readers and the hierarchy's own.
struct ActionReaders {
  const SndBankItemReader* action = nullptr;
  const SndBankItemReader* event = nullptr;
};
ActionReaders g_testReaders;
ActionReaders g_realReaders;

SNDRESULT ReadRealAction(CSndIndexable& object, const SndBankItem& item) {
  const SNDRESULT result = g_realReaders.action->read(object, item);
  auto& action = static_cast<CSndAction&>(object);
  g_calls.insert(g_calls.end(),
                 {3u, action.GetID(), item.size, static_cast<uint32_t>(result), action.GetTypeWord(),
                  action.GetElementID(), action.GetDelay(), action.GetTransitionTime()});
  return result;
}

SNDRESULT ReadRealEvent(CSndIndexable& object, const SndBankItem& item) {
  const SNDRESULT result = g_realReaders.event->read(object, item);
  const auto& event = static_cast<const CSndEvent&>(object);
  g_calls.insert(g_calls.end(), {4u, event.GetID(), item.size, static_cast<uint32_t>(result)});
  for (uint32_t i = 0; i < event.GetNumActions(); ++i) {
    const CSndAction* const action = event.GetAction(i);
    if (action == nullptr) {
      __builtin_trap(); // an event lists only actions it holds
    }
    g_calls.push_back(action->GetID());
  }
  return result;
}

// The hierarchy's readers with what they read observed; their tables, creation and
// re-reading rules are the real ones.
SndBankItemReader g_observedAction;
SndBankItemReader g_observedEvent;

void UseReaders(bool real) {
  CSndBankItemRegistry::Register(SndBankItemType::Action, real ? &g_observedAction : g_testReaders.action);
  CSndBankItemRegistry::Register(SndBankItemType::Event, real ? &g_observedEvent : g_testReaders.event);
}

class Media final : public ISndBankMedia {
public:
  SNDRESULT LoadMediaIndex(CSndBankReader& reader, uint32_t size) override { return Take(reader, size, 0); }
  SNDRESULT ProcessDataChunk(CSndBankReader& reader, uint32_t size) override { return Take(reader, size, 1); }
  SNDRESULT PrepareMediaFromBank(CSndBankReader& reader, uint32_t size) override {
    return Take(reader, size, 2);
  }

private:
  // Reads as much as a short first medium and leaves the rest to be skipped.
  static SNDRESULT Take(CSndBankReader& reader, uint32_t size, uint32_t what) {
    uint8_t bytes[24];
    uint32_t got = 0;
    reader.FillData(bytes, sizeof(bytes), got);
    if (got > size) {
      __builtin_trap(); // read into the next chunk
    }
    g_calls.insert(g_calls.end(), {100 + what, size, got});
    return SND_Success;
  }
};

struct Engine {
  Engine() : engine(8 << 20) {
    // The hierarchy's readers of actions and events are kept aside, and the test readers
    // stand in for every type until an input asks for the real ones.
    SndHierarchyItemReaders::Register();
    g_realReaders = {CSndBankItemRegistry::Find(3), CSndBankItemRegistry::Find(4)};
    SndHierarchyItemReaders::Unregister();
    g_observedAction = *g_realReaders.action;
    g_observedAction.read = &ReadRealAction;
    g_observedEvent = *g_realReaders.event;
    g_observedEvent.read = &ReadRealEvent;
    SndTestBankItems::RegisterAll();
    g_testReaders = {CSndBankItemRegistry::Find(3), CSndBankItemRegistry::Find(4)};
    SndTestBankItems::onRead = &Observe;
    engine.bankMgr.SetExternalBankHandler(&SndTestBankItems::MusicHandler);
    engine.StopManagers();
    baseline = engine.PoolUsed();
  }
  ~Engine() {
    SndTestBankItems::Reset();
    SndTestBankItems::UnregisterAll();
  }

  // One load with fresh managers, then everything it left given back.
  SNDRESULT Load(const uint8_t* data, size_t size, quill::fuzz::BankFuzzFrame frame, bool throughStream) {
    engine.StartManagers();
    UseReaders(frame.realActions);
    plat::SRand(1); // the same draws for both reads
    SNDRESULT result = SND_Success;
    {
      CSndBankObjectList objects;
      quill::tools::SndMemoryStdStream stream(data, size, frame.blockSize);
      if (throughStream) {
        reader.SetFile(&stream);
      } else {
        reader.SetMemory(data, static_cast<uint32_t>(size));
      }
      result = loader.ReadBank(reader, frame.kind, objects, &media);
      reader.CloseFile();
    }
    SndTestBankItems::ReleaseHeld();
    UseReaders(false);
    engine.StopManagers();
    // The buffer stays between banks; here it goes too, so that the pool can be checked.
    reader.Term();
    reader.Init();
    if (engine.IndexCount() != 0 || engine.PoolUsed() != baseline ||
        SndTestBankItems::destroyed != SndTestBankItems::created) {
      __builtin_trap(); // a load left something behind
    }
    return result;
  }

  quill::tools::SndBankTestEngine engine;
  uint32_t baseline = 0;
  // A small buffer, so that small inputs cross its end.
  CSndBankReader reader{64};
  CSndBankLoader loader;
  Media media;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size < 1) {
    return 0;
  }
  const quill::fuzz::BankFuzzFrame frame = quill::fuzz::ReadBankFuzzFrame(data[0]);
  g_calls.clear();
  const SNDRESULT fromMemory = engine.Load(data + 1, size - 1, frame, false);
  const std::vector<uint32_t> memoryCalls = g_calls;
  g_calls.clear();
  const SNDRESULT fromStream = engine.Load(data + 1, size - 1, frame, true);
  if (fromStream != fromMemory || g_calls != memoryCalls) {
    __builtin_trap(); // the same bank read two ways must give the same
  }
  return 0;
}
