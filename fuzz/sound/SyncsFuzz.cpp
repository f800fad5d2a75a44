// Random bank bodies through the readers of the game-sync data: the dialogue event's
// decision tree and the environments' obstruction and occlusion curves. The first
// byte picks the reader; a dialogue event that loads is then resolved (SyncsFuzzInput.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/sound/SyncsFuzzInput.h"
#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/CSndDialogueEvent.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/SndMathTables.h"

namespace {

// The services a bank load finds running, set up once for the whole run.
struct Engine {
  Engine() {
    const SndMemSettings settings{4};
    SND::MemoryMgr::Init(&settings);
    g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 8 << 20, 16, kSndPoolMallocMemory, 0);
    SndMathTables::Init(333, 333, 255);
    index.Init();
    g_pIndex = &index;
  }
  ~Engine() {
    g_pIndex = nullptr;
    index.Term();
    SndMathTables::Term();
    SND::MemoryMgr::Term();
  }
  CSndIndex index;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Engine engine;
  if (size < 1) {
    return 0;
  }
  const uint8_t* body = data + 1;
  const auto bodySize = static_cast<uint32_t>(size - 1);
  if (quill::fuzz::SyncsFuzzIsDialogueEvent(data[0])) {
    CSndDialogueEvent* const event = CSndDialogueEvent::Create(1);
    if (event == nullptr) {
      return 0;
    }
    if (event->SetInitialValues(body, bodySize) == SND_Success) {
      uint32_t arguments[quill::fuzz::kSyncsFuzzMaxArguments] = {};
      for (uint32_t i = 0; i < quill::fuzz::kSyncsFuzzMaxArguments && i * 4 + 4 <= bodySize; ++i) {
        arguments[i] = static_cast<uint32_t>(body[i * 4]) | static_cast<uint32_t>(body[i * 4 + 1]) << 8;
      }
      event->Resolve(arguments, quill::fuzz::SyncsFuzzArgumentCount(data[0]));
    }
    event->Release();
  } else {
    CSndEnvironmentsMgr environments;
    environments.Init();
    plat::ByteReader reader(body, bodySize);
    if (environments.ReadCurves(reader) == SND_Success) {
      for (const auto row : {SndEnvCurveRow::Obstruction, SndEnvCurveRow::Occlusion}) {
        for (const auto column : {SndEnvCurveColumn::Volume, SndEnvCurveColumn::LowPass}) {
          environments.GetCurveValue(row, column, 50.0f);
        }
      }
    }
    environments.Term();
  }
  return 0;
}
