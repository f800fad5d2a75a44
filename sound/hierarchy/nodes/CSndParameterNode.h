#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndLayer;
class CSndPath;
class SndNodePositioning;
class SndPositioningParams;
struct SndPathState;
struct SndPathVertex;

struct SndParamRange {
  float min = 0.0f;
  float max = 0.0f;
};

// Ranges from which each play draws a random offset; made when a bank gives a range
// that is not zero.
struct SndParamRanges {
  SndParamRange volume; // dB
  SndParamRange lfe;    // dB
  SndParamRange pitch;  // cents
  SndParamRange lpf;
  uint16_t loopMin = 0; // the loop-count modifier
  uint16_t loopMax = 0;
  SndParamRange feedbackVolume; // dB
  SndParamRange feedbackLpf;
};

// The pan of a node as game parameters may drive it.
struct SndPositionRTPCValues {
  float panLeftRight = 0.0f; // percent, or a distance once scaled by the attenuation's radius
  float panFrontRear = 0.0f;
  uint8_t pannerEnabled = 0;
  uint16_t centrePercent = 0;
};

// Every node that is not a bus: sounds, containers, actor-mixers, music and motion
// nodes. Beside the base it keeps the randomisation ranges, the virtual-voice settings,
// the layers that use it, the records of single game objects and its positioning.
class CSndParameterNode : public CSndParameterNodeBase {
public:
  ~CSndParameterNode() override;

  SNDRESULT GetAudioParameters(SndAudioParams& params, uint32_t mask, CSndRegisteredObj* gameObj,
                               CSndMuteMap* muteMap, SndAudioParams* ranges, bool busPending) override;

  // The positioning part of the record. A path item whose vertices run past the vertex array is
  // refused with SND_Fail, as is one that starts past it; the node then has no path.
  SNDRESULT SetPositioningParams(plat::ByteReader& reader) override;
  SNDRESULT SetAdvSettingsParams(plat::ByteReader& reader) override;

  // Each range is kept when either end is not zero, or once the node keeps ranges.
  void SetInitialVolume(float db, float min, float max) override;
  void SetInitialLFE(float db, float min, float max) override;
  void SetInitialPitch(float cents, float min, float max) override;
  void SetInitialLPF(float lpf, float min, float max) override;
  void SetLoopRange(uint16_t min, uint16_t max) override;
  void SetInitialFeedbackVolume(float db, float min, float max) override;
  void SetInitialFeedbackLPF(float lpf, float min, float max) override;

  // With a random value from the node's range.
  float GetEffectiveFeedbackVolume(CSndRegisteredObj* gameObj) override;
  float GetEffectiveFeedbackLPF(CSndRegisteredObj* gameObj) override;

  // The settings of the nearest node (itself first) whose virtual-voice settings
  // override its parent's, else of the top node: the below-threshold behaviour, and
  // the virtual-voice behaviour in `virtualBehavior`.
  uint16_t GetVirtualBehavior(uint16_t& virtualBehavior) const;
  // A random value from the loop-count modifier's range; 0 without ranges.
  int32_t GetRandomLoopModifier() const;

  // ---- single game objects ---------------------------------------------------------

  CSndPerObjectParams* GetPerObjectRecord(CSndRegisteredObj* gameObj) override;
  // The base's walk, then the feedback offsets of the global record and the object's.
  void GetFeedbackParameters(SndFeedbackParams& record, CSndRegisteredObj* gameObj, bool first) override;

  // ---- positioning -----------------------------------------------------------------

  // The positioning of the nearest node (itself first) with a 3D record, copied into
  // `copy` (made on first need; with `noCopy` only made), unless a node that overrides
  // with 2D, or the top, comes first; then the pan values of the node where the walk
  // stopped. SND_InsufficientMemory when the copy cannot be made.
  SNDRESULT GetPositioningParams(SndPositioningParams*& copy, CSndRegisteredObj* gameObj, bool noCopy,
                                 SndPositionRTPCValues& values, bool& fromRTPC);
  // The node's stored pan, with the values game parameters 20 and 21 drive instead
  // (scaled by the attenuation's radius over 100 with 3D positioning); true when one did.
  bool EvaluatePositionRTPC(CSndRegisteredObj* gameObj, SndPositionRTPCValues& values);
  // EvaluatePositionRTPC of the nearest node (itself first) that overrides, or of the
  // top node.
  bool GetPositioningRTPCValues(CSndRegisteredObj* gameObj, SndPositionRTPCValues& values);
  // The last distance of the curve the attenuation of the nearest 3D record uses for the
  // dry volume; false (and 0) without a record, an attenuation, that curve, or points.
  bool GetMaxRadius(float& radius);
  // The saved path state of the nearest node (itself first) with a 3D record, or null.
  SndPathState* GetPathState();
  // Hands the node's playlist, mode and loop to the path with the node's saved state.
  SNDRESULT SetPathPlayList(CSndPath* path);
  // The time to the next item, written into every item's last vertex.
  void SetTransitionTime(uint32_t timeMs);
  // The 3D record, made on first need (the node then overrides its parent); null when
  // the pool has no room.
  SndNodePositioning* EnsurePositioning();
  const SndNodePositioning* GetPositioning() const { return m_pPositioning; }
  bool HasPositioning() const override { return m_pPositioning != nullptr; }
  void UpdatePositioningRTPCFlag() override;
  // For the pan parameters, the stored value goes back to the playing instances.
  void UnsetRTPC(uint32_t paramID, uint32_t curveID) override;

  // SND_InsufficientMemory when the list cannot hold the layer; SND_Fail for a layer
  // that is not listed.
  SNDRESULT AssociateLayer(CSndLayer* layer);
  SNDRESULT DissociateLayer(CSndLayer* layer);
  uint32_t GetNumLayers() const { return m_pLayers != nullptr ? m_pLayers->Count() : 0; }

  const SndParamRanges* GetRanges() const { return m_pRanges; }

protected:
  using CSndParameterNodeBase::CSndParameterNodeBase;

  void StoreRange(SndParamRange SndParamRanges::*range, float min, float max);
  // Type 2's path: the vertices and items as the bank gives them.
  SNDRESULT ReadPath(plat::ByteReader& reader, SndNodePositioning& positioning);
  SNDRESULT SetPathPlayListFromBank(SndNodePositioning& positioning, const SndPathVertex* vertices,
                                    uint32_t numVertices, const uint32_t* items, uint32_t numItems);

  float m_panLeftRight = 0.0f; // percent
  float m_panFrontRear = 0.0f;
  uint16_t m_centrePercent = 0;
  uint8_t m_pannerEnabled = 0;
  SndNodePositioning* m_pPositioning = nullptr;
  SndParamRanges* m_pRanges = nullptr;
  uint16_t m_virtualBehavior = 0;
  uint16_t m_belowThresholdBehavior = 0;
  SndPoolArray<CSndLayer*>* m_pLayers = nullptr;
};
