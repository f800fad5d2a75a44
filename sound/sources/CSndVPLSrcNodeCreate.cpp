// The source factory: it sits above every source it makes.
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/pipeline/CSndPlaybackInstance.h"
#include "sound/pipeline/nodes/CSndVPLSrcNode.h"
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"
#include "sound/sources/adpcm/CSndSrcFileADPCM.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"
#include "sound/sources/pcm/CSndSrcFilePCM.h"
#include "sound/sources/plugin/CSndSrcPluginNode.h"

namespace {

constexpr uint32_t kPcmCodecId = 1;
constexpr uint32_t kAdpcmCodecId = 2;
// Create makes no node for a lower codec word, unless the source is a plug-in.
constexpr uint32_t kNoCodecBelow = 0x10000;
// The voice never existed.
constexpr uint32_t kFailedReason = 1;

// Picks one of the two classes by location. Any other location gives null, which Create reports as
// a failure.
template <class Bank, class File>
CSndVPLSrcNode* MakeBuiltIn(CSndPlaybackInstance* instance, uint32_t location) {
  if (location == kSndSourceLocationMedia) {
    return SndNew<Bank>(g_LEngineDefaultPoolId, instance);
  }
  if (location == kSndSourceLocationFile) {
    return SndNew<File>(g_LEngineDefaultPoolId, instance);
  }
  return nullptr;
}

CSndVPLSrcNode* MakeRegistered(CSndPlaybackInstance* instance, uint32_t location, uint32_t codecWord) {
  // The whole codec word is passed on, not just the codec id that led here.
  ISndSoftwareCodec* const codec = CSndEffectsMgr::AllocCodec(instance, location, codecWord);
  if (codec == nullptr) {
    return nullptr;
  }
  // Every codec's factory makes a source node; anything else cannot run as one.
  auto* const node = dynamic_cast<CSndVPLSrcNode*>(codec);
  if (node == nullptr) {
    // The caller gets null and can't reach the codec any more, so it has to be deleted here.
    SndDelete(g_LEngineDefaultPoolId, codec);
  }
  return node;
}

} // namespace

// Returns a node that fits the source's location and codec, or null. A plug-in source is made
// without a look at its codec word; location 0 and low codec words skip the switch and leave node
// null.
CSndVPLSrcNode* CSndVPLSrcNode::Create(CSndPlaybackInstance* instance) {
  const SndSourceInfo& source = instance->GetSourceInfo();
  const uint32_t location = source.Location();
  CSndVPLSrcNode* node = nullptr;
  if (location == kSndSourceLocationPlugin) {
    node = SndNew<CSndSrcPluginNode>(g_LEngineDefaultPoolId, instance);
  } else if (location != 0 && source.codecWord >= kNoCodecBelow) {
    switch (source.CodecID()) {
    case kPcmCodecId:
      node = MakeBuiltIn<CSndSrcBankPCM, CSndSrcFilePCM>(instance, location);
      break;
    case kAdpcmCodecId:
      node = MakeBuiltIn<CSndSrcBankADPCM, CSndSrcFileADPCM>(instance, location);
      break;
    default:
      node = MakeRegistered(instance, location, source.codecWord);
      break;
    }
  }
  // The failing branches meet here, so the instance is told once whichever of them gave null.
  if (node == nullptr) {
    instance->NotifyDestroyed(kFailedReason);
  }
  return node;
}
