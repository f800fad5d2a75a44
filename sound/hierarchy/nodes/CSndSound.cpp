/*
 * Builds sounds from bank items, plays them through the upper renderer and carries actions to
 * their instances. The bank reader's table at the end leads item creation to Create and item
 * reading to ReadFromBank, which fills the source before the node-base fields. Play hands that
 * source to the renderer. Actions first deal with the node's own transitions, then, if the node is
 * active, go to the renderer's instance helper, to PlayToEnd or to the local Seek.
 */
#include "sound/hierarchy/nodes/CSndSound.h"

#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/core/banks/CSndBankItemRegistry.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

// The sound is put in the node table here, so the index must exist before the first sound is made.
CSndSound* CSndSound::Create(SndUniqueID id) {
  auto* const sound = SndNew<CSndSound>(g_DefaultPoolId, id);
  if (sound != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*sound);
  }
  return sound;
}

SNDRESULT CSndSound::ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad, bool feedback) {
  plat::ByteReader reader(data, size);
  // The first four bytes are the node's ID, which was needed to find or create this object and is
  // not read again.
  if (!reader.Skip(4)) {
    return SND_Fail;
  }
  SndSourceRecord record;
  SNDRESULT result = SndSourceRecord::LoadSource(reader, record);
  if (result != SND_Success) {
    return result;
  }
  // The type bits of the plug-in ID decide how the source is set: a source plug-in is named by its
  // source ID alone, while other media also need their file, offset, size and flags.
  const uint32_t type = record.pluginID & kSndPluginTypeMask;
  if (type == kSndPluginTypeSource || type == kSndPluginTypeMotionSource) {
    m_source.SetSourcePlugin(record.sourceID);
  } else {
    m_source.SetSource(record.pluginID, record.sourceID, record.fileID, record.offset, record.size,
                       record.flags);
  }

  return ReadNodeBaseAndLoops(reader, partialLoad, feedback);
}

SNDRESULT CSndSound::Play(SndPlaybackParams& params) {
  return g_pUpperRenderer != nullptr ? g_pUpperRenderer->Play(*this, &m_source, params) : SND_Fail;
}

void CSndSound::Seek(CSndRegisteredObj* gameObj, SndPlayingID playingID, int32_t ms, float fraction,
                     uint32_t flags) {
  const bool snap = (flags & kSndSeekSecondFlag) != 0;
  const bool byFraction = (flags & kSndSeekFraction) != 0;
  // The test for not-a-number comes first because such a value fails both range comparisons and
  // would pass through unchanged.
  const float clamped = std::isnan(fraction) ? 0.0f
                        : fraction < 0.0f    ? 0.0f
                        : fraction > 1.0f    ? 1.0f
                                             : fraction;
  // Without the test, a cast of -1 would ask for 4294967295 ms instead of the start.
  const uint32_t time = ms < 0 ? 0u : static_cast<uint32_t>(ms);
  CSndPlaybackInstance* instance = GetFirstPlaybackInstance();
  while (instance != nullptr) {
    // The link is read before the seek, so the walk goes on even if the instance leaves the list.
    CSndPlaybackInstance* const next = instance->m_pNextInNode;
    if ((gameObj == nullptr || instance->GetGameObj() == gameObj) &&
        (playingID == 0 || instance->GetPlayingID() == playingID)) {
      if (byFraction) {
        instance->SeekPercent(clamped, snap);
      } else {
        instance->SeekTimeAbsolute(time, snap);
      }
    }
    instance = next;
  }
}

SNDRESULT CSndSound::ExecuteAction(const SndNodeActionParams& params) {
  // The comparison relies on the enum's order. Pause passes true; any other kind that gets through
  // resumes the transitions. This comes before the activity check because the transitions belong
  // to the node, not to an instance.
  if (params.global && params.kind <= SndNodeActionKind::Resume) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  // Nothing of the node is active: no instance to reach.
  if (!IsActive()) {
    return SND_Success;
  }
  switch (params.kind) {
  case SndNodeActionKind::Break:
    // PlayToEnd gives no result, so a break whose target is not loaded still returns SND_Success
    // below.
    PlayToEnd(params.gameObj, params.breakTargetID, params.playingID);
    break;
  case SndNodeActionKind::Seek:
    Seek(params.gameObj, params.playingID, params.seekMs, params.seekFraction, params.seekFlags);
    break;
  default:
    SndActOnPlaybackInstances(params.kind, *this, params.gameObj, params.transitionMs, params.curve,
                              params.playingID, params.resumeAll);
    break;
  }
  return SND_Success;
}

void CSndSound::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  // Here a null game object, not a global flag, marks the request that also concerns the node's
  // transitions.
  if (params.gameObj == nullptr && params.kind <= SndNodeActionKind::Resume) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  // Nothing of the node is active: no instance to reach.
  if (!IsActive()) {
    return;
  }
  if (params.kind == SndNodeActionKind::Seek) {
    // Playing ID 0 matches any, as this form of action is not narrowed to one playing ID. A break
    // does nothing here.
    Seek(params.gameObj, 0, params.seekMs, params.seekFraction, params.seekFlags);
  } else if (params.kind != SndNodeActionKind::Break) {
    SndActOnPlaybackInstances(params.kind, *this, params.gameObj, params.transitionMs, params.curve, 0,
                              params.resumeAll);
  }
}

namespace {

CSndIndexable* CreateSound(SndUniqueID id) {
  return CSndSound::Create(id);
}

SNDRESULT ReadSound(CSndIndexable& object, const SndBankItem& item) {
  // A node of another class under the same ID is not this reader's.
  auto* const sound = dynamic_cast<CSndSound*>(&static_cast<CSndParameterNodeBase&>(object));
  // An item whose node already exists is read as a partial load, which leaves its loop settings as
  // they are.
  return sound != nullptr ? sound->ReadFromBank(item.body, item.size, item.alreadyExists, item.feedback)
                          : SND_Fail;
}

// A sound another bank listed before the place of its media was known is read again, so
// that this bank completes it. A node of another class under the same ID is not this
// reader's to complete.
bool SoundSourcePending(CSndIndexable& object) {
  const auto* const sound = dynamic_cast<CSndSound*>(&static_cast<CSndParameterNodeBase&>(object));
  return sound != nullptr && !sound->GetSource().IsComplete();
}

// Static storage keeps the address given to the registry valid for the whole run.
const SndBankItemReader kSoundReader = {
    .table = SndIndexTable::AudioNodes,
    .create = &CreateSound,
    .read = &ReadSound,
    .needsReread = &SoundSourcePending,
};

} // namespace

void SndSoundItemReader::Register() {
  CSndBankItemRegistry::Register(SndBankItemType::Sound, &kSoundReader);
}

void SndSoundItemReader::Unregister() {
  // Registering null takes the reader out of the slot for this item type.
  CSndBankItemRegistry::Register(SndBankItemType::Sound, nullptr);
}
