#include "sound/hierarchy/containers/CSndDynSeqPlaybackInstance.h"

#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/ISndUpperRenderer.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPoolNew.h"

namespace {

constexpr uint32_t kDelayMode = 3;
constexpr uint32_t kSampleAccurateMode = 4;

bool IsLoaded(SndUniqueID nodeID) {
  CSndIndexable* const node = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(nodeID);
  if (node == nullptr) {
    return false;
  }
  node->Release();
  return true;
}

} // namespace

CSndDynSeqPlaybackInstance::CSndDynSeqPlaybackInstance(CSndParameterNodeBase& node, CSndSource* source,
                                                       const SndPlaybackParams& params, uint32_t sequenceID,
                                                       const SndPriorityRecord& priority,
                                                       CSndDynamicSequence& sequence, SndUniqueID itemID,
                                                       void* customInfo)
    : CSndContinuousPlaybackInstance(node, source, params, sequenceID, priority, &sequence),
      m_pSequence(&sequence), m_itemID(itemID), m_pCustomInfo(customInfo) {
  m_pSequence->AddRef();
}

CSndDynSeqPlaybackInstance::~CSndDynSeqPlaybackInstance() {
  m_pSequence->Release();
}

void CSndDynSeqPlaybackInstance::Term(uint32_t reason) {
  // Whether the item goes on in its own container decides whether it ends here; the
  // sequence moves on after the end is told.
  PrepareInItem(false);
  if (reason == 0 && !m_nextInItem && g_pPlayingMgr != nullptr) {
    g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), m_itemID, m_pCustomInfo);
  }
  CSndContinuousPlaybackInstance::Term(reason);
}

void CSndDynSeqPlaybackInstance::PrepareInItem(bool waitForTriggerRate) {
  if (NextLookedFor()) {
    return;
  }
  CSndContinuousPlaybackInstance::PrepareNext(waitForTriggerRate);
  if (GetNextItem() != 0 && !m_nextInItem) {
    // The next child of the item's container: the sequence still makes its instance.
    m_nextInItem = true;
    SetNextItem(GetNextItem(), GetTransitionMode(), GetTransitionTime(), m_pSequence);
  }
}

void CSndDynSeqPlaybackInstance::PrepareNext(bool waitForTriggerRate) {
  PrepareInItem(waitForTriggerRate);
  // The item's container still waits for its other children, or gives the next child.
  if (m_nextInItem || m_sequenceAsked || IsStopRequested() || !NextLookedFor()) {
    return;
  }
  const bool sampleAccurate =
      m_pSequence->GetType() == SND::SoundEngine::DynamicSequence::DynamicSequenceType_SampleAccurate;
  if (waitForTriggerRate && !sampleAccurate) {
    return; // the item's end decides
  }
  m_sequenceAsked = true;
  // The item that plays becomes the sequence's current one; the one after it is fetched.
  // An item whose node is not loaded is told to the game as ended and passed over.
  for (;;) {
    uint32_t delayFrames = 0;
    if (CSndParameterNodeBase* const playing = m_pSequence->GetNextToPlay(delayFrames)) {
      playing->Release();
    }
    const CSndDynamicSequence::Item& next = m_pSequence->GetNextItem();
    if (next.audioNodeID == 0) {
      return;
    }
    if (IsLoaded(next.audioNodeID)) {
      SetNextItem(next.audioNodeID, sampleAccurate ? kSampleAccurateMode : kDelayMode,
                  static_cast<float>(next.msDelay), m_pSequence);
      return;
    }
    if (g_pPlayingMgr != nullptr) {
      g_pPlayingMgr->NotifyEndOfDynamicSequenceItem(GetPlayingID(), next.audioNodeID, next.pCustomInfo);
    }
  }
}

// The dynamic sequence makes its items' instances here, beside the instance it makes:
// the core that holds the sequence knows nothing of the voice pipeline.
CSndPlaybackInstance* CSndDynamicSequence::CreatePlaybackInstance(CSndSource* source,
                                                                  SndPlaybackParams& params,
                                                                  const SndPriorityRecord& priority) {
  CSndParameterNodeBase* const node =
      g_pUpperRenderer != nullptr ? g_pUpperRenderer->GetPlayingNode() : nullptr;
  if (node == nullptr) {
    return nullptr;
  }
  // A sample-accurate sequence keeps one ID for its voices; any other item has its own.
  uint32_t sequenceID = params.continuationID;
  if (sequenceID == 0) {
    sequenceID = SndNewContinuationID();
  }
  // The item that starts is the sequence's next one, from its first play as when the
  // item before hands over to it.
  CSndPlaybackInstance* const instance =
      SndNew<CSndDynSeqPlaybackInstance>(g_DefaultPoolId, *node, source, params, sequenceID, priority, *this,
                                         m_next.audioNodeID, m_next.pCustomInfo);
  if (instance != nullptr) {
    m_nextStarted = true; // its end is told by the instance from now on
  }
  return instance;
}
