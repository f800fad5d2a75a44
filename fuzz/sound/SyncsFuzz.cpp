// Random bank bodies through the readers of the game-sync data: the dialogue event's
// decision tree and the environments' obstruction and occlusion curves. The first
// byte picks the reader; a dialogue event that loads is then resolved (SyncsFuzzInput.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/sound/SyncsFuzzInput.h"
#include "platform/system/ByteReader.h"
#include "sound/core/syncs/CSndDialogueEvent.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static quill::fuzz::SyncsFuzzServices services;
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
