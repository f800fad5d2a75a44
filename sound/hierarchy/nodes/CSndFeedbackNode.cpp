/*
 * Implements a node that plays motion sources on feedback devices. A map keyed by source ID owns
 * the sources, each with the company and device ID it is meant for and a volume offset.
 * ReadFromBank fills the map before it reads the node-base part, PrepareData and UnPrepareData
 * handle the media of all sources together, and Play starts those whose device is active. Playback
 * instances are matched to sources by address, so an entry is allocated on its own and must not
 * move or be replaced while instances use it.
 */
#include "sound/hierarchy/nodes/CSndFeedbackNode.h"

#include "platform/system/ByteReader.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/ISndFeedbackDeviceMgr.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

// Per source at least its device and offset and the shortest source record (a streamed
// file's: plug-in ID, stream type, source ID, file ID, flags).
constexpr size_t kSmallestSourceEntry = 8 + 17;
// The motion frames of one audio buffer, times the output rate (8 frames at 48000 Hz).
constexpr uint32_t kMotionFramesPerBufferTimesRate = 384000;

} // namespace

CSndFeedbackNode* CSndFeedbackNode::Create(SndUniqueID id) {
  auto* const node = SndNew<CSndFeedbackNode>(g_DefaultPoolId, id);
  if (node != nullptr) {
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
  }
  return node;
}

CSndFeedbackNode::~CSndFeedbackNode() {
  // The map holds bare pointers, so the entries made by NewSource must be deleted before Term
  // drops the map's storage.
  for (auto& entry : m_sources) {
    SndDelete(g_DefaultPoolId, entry.value);
  }
  m_sources.Term();
}

SNDRESULT CSndFeedbackNode::ReadFromBank(const uint8_t* data, uint32_t size, bool partialLoad,
                                         bool feedback) {
  plat::ByteReader reader(data, size);
  uint32_t count = 0;
  // A count that cannot fit is refused before any source is made. With 25 bytes as the smallest
  // entry, 100 remaining bytes can hold at most 4 sources, so a count of 5 fails here.
  if (!reader.Skip(4) || !reader.U32(count) || !reader.CanHold(count, kSmallestSourceEntry)) {
    return SND_Fail;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t companyID = 0;
    uint16_t deviceID = 0;
    float volumeOffset = 0.0f;
    if (!reader.U16(companyID) || !reader.U16(deviceID) || !reader.F32(volumeOffset)) {
      return SND_Fail;
    }
    SndSourceRecord record;
    SNDRESULT result = SndSourceRecord::LoadSource(reader, record);
    if (result != SND_Success) {
      return result;
    }
    const uint32_t type = record.pluginID & kSndPluginTypeMask;
    // A plug-in that generates its signal has no file, so only its ID is kept; any other type is
    // stored with its codec, file position and size. Both kinds use the source ID as the map key.
    if (type == kSndPluginTypeSource || type == kSndPluginTypeMotionSource) {
      result = AddSourcePlugin(record.sourceID, companyID, deviceID);
    } else {
      result = AddSource(record.sourceID, record.pluginID, record.sourceID, record.fileID, record.offset,
                         record.size, record.flags, companyID, deviceID);
    }
    if (result != SND_Success) {
      return result;
    }
    // Runs for a source that was already in the map too: the source itself is kept, but it takes
    // the offset of the item just read.
    SetSourceVolumeOffset(record.sourceID, volumeOffset);
  }

  // The node-base part follows the sources in this item, so the reader must have passed every
  // source entry first.
  return ReadNodeBaseAndLoops(reader, partialLoad, feedback);
}

SndFeedbackSource* CSndFeedbackNode::NewSource(SndUniqueID key, uint16_t companyID, uint16_t deviceID) {
  SndFeedbackSource** const slot = m_sources.Set(key, nullptr);
  if (slot == nullptr) {
    return nullptr;
  }
  auto* const entry = SndNew<SndFeedbackSource>(g_DefaultPoolId);
  if (entry == nullptr) {
    m_sources.Unset(key);
    return nullptr;
  }
  entry->companyID = companyID;
  entry->deviceID = deviceID;
  *slot = entry;
  return entry;
}

SNDRESULT CSndFeedbackNode::AddSource(SndUniqueID key, uint32_t codecID, SndUniqueID sourceID,
                                      uint32_t fileID, uint32_t offset, uint32_t size, uint32_t flags,
                                      uint16_t companyID, uint16_t deviceID) {
  if (m_sources.Find(key) != nullptr) {
    // A source already known counts as success and keeps its first settings and device, so its
    // address stays good for running instances.
    return SND_Success;
  }
  SndFeedbackSource* const entry = NewSource(key, companyID, deviceID);
  if (entry == nullptr) {
    return SND_Fail;
  }
  entry->source.SetSource(codecID, sourceID, fileID, offset, size, flags);
  return SND_Success;
}

SNDRESULT CSndFeedbackNode::AddSourcePlugin(SndUniqueID sourceID, uint16_t companyID, uint16_t deviceID) {
  if (m_sources.Find(sourceID) != nullptr) {
    return SND_Success;
  }
  SndFeedbackSource* const entry = NewSource(sourceID, companyID, deviceID);
  if (entry == nullptr) {
    return SND_Fail;
  }
  entry->source.SetSourcePlugin(sourceID);
  return SND_Success;
}

void CSndFeedbackNode::SetSourceVolumeOffset(SndUniqueID sourceID, float offset) {
  SndFeedbackSource* const* const found = m_sources.Find(sourceID);
  if (found == nullptr) {
    return;
  }
  SndFeedbackSource& entry = **found;
  // Running instances already carry the old offset, so they get only the difference: going from 2
  // to 5 adds 3, and setting 5 again adds 0. It must be computed before the stored offset is
  // replaced.
  const float delta = offset - entry.volumeOffset;
  for (CSndPlaybackInstance* instance = GetFirstPlaybackInstance(); instance != nullptr;
       instance = instance->m_pNextInNode) {
    if (instance->GetSource() == &entry.source) {
      instance->ApplyParamDelta(SndParam_Volume, true, delta);
    }
  }
  entry.volumeOffset = offset;
}

float CSndFeedbackNode::GetSourceVolumeOffset(const CSndSource* source) const {
  for (const auto& entry : m_sources) {
    // Matches by address, not ID; a source this node does not own gives 0, meaning no offset.
    if (&entry.value->source == source) {
      return entry.value->volumeOffset;
    }
  }
  return 0.0f;
}

// False for an empty map as well as for one whose sources are all unset; the bank reader uses this
// to decide whether the node needs another read.
bool CSndFeedbackNode::HasSource() const {
  for (const auto& entry : m_sources) {
    if (entry.value->source.IsSet()) {
      return true;
    }
  }
  return false;
}

const SndFeedbackSource* CSndFeedbackNode::GetSource(SndUniqueID sourceID) const {
  SndFeedbackSource* const* const found = m_sources.Find(sourceID);
  // The node keeps ownership of the entry; an unknown ID gives null.
  return found != nullptr ? *found : nullptr;
}

SNDRESULT CSndFeedbackNode::PrepareData() {
  SNDRESULT result = SND_Success;
  for (const auto& entry : m_sources) {
    const SNDRESULT prepared = entry.value->source.PrepareData();
    if (prepared != SND_Success) {
      // The loop goes on after a failure, so the last failure is the one returned. A node without
      // sources succeeds.
      result = prepared;
    }
  }
  // A failed preparation is never undone by its caller: the sources that did prepare
  // give their media back here, or they would stay prepared for ever.
  if (result != SND_Success) {
    UnPrepareData();
  }
  return result;
}

void CSndFeedbackNode::UnPrepareData() {
  for (const auto& entry : m_sources) {
    entry.value->source.UnPrepareData();
  }
}

bool CSndFeedbackNode::IncrementPlayCount(float priority, CSndRegisteredObj* gameObj, uint32_t routes,
                                          uint32_t& freed, bool counted) {
  bool routed = false;
  // The search starts at this node and climbs through the parents until one has a feedback bus. If
  // none has, GetFeedbackBus is called with its result dropped, and this happens before the base
  // class counts the play.
  for (const CSndParameterNodeBase* node = this; node != nullptr && !routed; node = node->GetParentNode()) {
    routed = node->GetFeedbackBusNode() != nullptr;
  }
  if (!routed) {
    static_cast<void>(GetFeedbackBus());
  }
  return CSndSoundBase::IncrementPlayCount(priority, gameObj, routes, freed, counted);
}

SNDRESULT CSndFeedbackNode::GetAudioParameters(SndAudioParams& params, uint32_t mask,
                                               CSndRegisteredObj* gameObj, CSndMuteMap* muteMap,
                                               SndAudioParams* ranges, bool /*busPending*/) {
  // The caller's last flag is ignored, and the base class is given false every time.
  return CSndSoundBase::GetAudioParameters(params, mask, gameObj, muteMap, ranges, false);
}

SNDRESULT CSndFeedbackNode::Play(SndPlaybackParams& params) {
  // params belongs to the caller, so this flag and the rescaled offset below remain changed after
  // the call, even when nothing is played.
  params.motionInstance = true;
  const uint32_t rate = g_SndOutputTiming.sampleRate;
  const uint32_t motionFrames = rate != 0 ? static_cast<uint16_t>(kMotionFramesPerBufferTimesRate / rate) : 0;
  // Turns an offset in audio frames into motion frames, rounding down. At 48000 Hz a buffer has 8
  // motion frames, so an offset of half a buffer becomes 4. The product is taken in 64 bits so
  // that it cannot overflow, and an output rate of 0 gives offset 0.
  params.frameOffset = static_cast<uint32_t>(uint64_t{params.frameOffset} * motionFrames / kSndBufferFrames);
  if (g_pFeedbackDeviceMgr == nullptr || g_pUpperRenderer == nullptr) {
    return SND_Success;
  }
  for (const auto& entry : m_sources) {
    SndFeedbackSource& source = *entry.value;
    if (g_pFeedbackDeviceMgr->IsDeviceActive(source.companyID, source.deviceID)) {
      // One instance may start for each source with an active device. A failed start is dropped,
      // so the remaining sources still get their turn and the caller sees success.
      static_cast<void>(g_pUpperRenderer->Play(*this, &source.source, params));
    }
  }
  return SND_Success;
}

SNDRESULT CSndFeedbackNode::ExecuteAction(const SndNodeActionParams& params) {
  if (params.global) {
    // Done before the activity test, so the node's transitions are paused or resumed even when
    // nothing plays. Every kind other than Pause passes false.
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  if (!IsActive() || GetPlayCount() == 0) {
    return SND_Success;
  }
  if (params.kind == SndNodeActionKind::Break) {
    // Break goes to the node itself, while the other kinds act on its playback instances.
    static_cast<void>(Break(params.gameObj, params.breakTargetID, params.playingID));
    return SND_Success;
  }
  SndActOnPlaybackInstances(params.kind, *this, params.gameObj, params.transitionMs, params.curve,
                            params.playingID, params.resumeAll);
  return SND_Success;
}

void CSndFeedbackNode::ExecuteActionExcept(const SndNodeActionExceptParams& params) {
  // A null game object stands for all objects here, as the global flag does in ExecuteAction, and
  // again the transitions are handled before the activity test.
  if (params.gameObj == nullptr) {
    PauseTransitions(params.kind == SndNodeActionKind::Pause);
  }
  if (!IsActive() || GetPlayCount() == 0) {
    return;
  }
  SndActOnPlaybackInstances(params.kind, *this, params.gameObj, params.transitionMs, params.curve, 0,
                            params.resumeAll);
}
