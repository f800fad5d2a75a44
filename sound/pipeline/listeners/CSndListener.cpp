// Listeners and the 3D speaker volumes of positioned voices.
#include "sound/pipeline/listeners/CSndListener.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sound/core/SndSpatialGeneration.h"
#include "sound/core/engine/CSndPlayingMgr.h"
#include "sound/core/engine/CSndRegisteredObj.h"
#include "sound/core/engine/CSndVolumeThreshold.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/core/math/SndMath.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/SndMathTables.h"
#include "sound/hierarchy/objects/CSndAttenuation.h"
#include "sound/pipeline/CSndSpeakerPan.h"
#include "sound/pipeline/ISndListenerView.h"
#include "sound/pipeline/SndAudioFormat.h"

SndListenerData CSndListener::s_listeners[CSndListener::kNumListeners];
uint32_t CSndListener::s_audioMask = 0xFFFFFFFF;
uint32_t CSndListener::s_feedbackMask = 0;

namespace {

// The listeners as the playback instances and the upper renderer read them.
class SndListenerView final : public ISndListenerView {
public:
  constexpr SndListenerView() = default;
  bool GetListenerPose(uint32_t index, SndListenerPose& pose) const override {
    if (index >= kMaxListeners) {
      return false;
    }
    const SndListenerData& listener = CSndListener::GetListener(index);
    pose.position = listener.position;
    pose.front = listener.front;
    pose.scalingFactor = CSndListener::GetScalingFactor(index);
    return true;
  }
};

constinit const SndListenerView s_view;

} // namespace

constinit const ISndListenerView* g_pListenerView = &s_view;

namespace {

constexpr float kSqrtHalf = 0.70710677f;
constexpr uint32_t kLfeBit = 0x8;

// Where a vector lies in a listener's turned frame: along the front-right speaker's axis
// (x) and the front-left's (z). The sums in double: in float two coordinates past half
// the largest float added up to an infinity, and the pan found no direction (silence on
// every speaker). The pan reads the direction alone, so a place past the float range is
// brought back along it.
struct SndTurnedPlace {
  float x;
  float z;
};

SndTurnedPlace InTurnedFrame(const SndVector& v, const float (&matrix)[3][3]) {
  double x = SndMath::PreciseDotProduct(v, SndVector{matrix[0][0], matrix[0][1], matrix[0][2]});
  double z = SndMath::PreciseDotProduct(v, SndVector{matrix[2][0], matrix[2][1], matrix[2][2]});
  const double largest = std::max(std::abs(x), std::abs(z));
  if (largest > std::numeric_limits<float>::max()) {
    x /= largest;
    z /= largest;
  }
  return SndTurnedPlace{static_cast<float>(x), static_cast<float>(z)};
}

SndVector Minus(const SndVector& a, const SndVector& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float LinToDb(float gain) {
  // The fast logarithm reads a gain below 2 only, and the linear sum of several sources
  // goes past it: its powers of two are taken out first and come back as 6 dB each.
  constexpr float kDbPerDoubling = 6.0205999f;
  int doublings = 0;
  if (gain >= 2.0f) {
    gain = std::frexp(std::min(gain, std::numeric_limits<float>::max()), &doublings);
  }
  return 20.0f * SndMath::FastLog10(gain) + static_cast<float>(doublings) * kDbPerDoubling;
}

// A curve of the attenuation at a distance: 0 without the attenuation or the curve.
// A bank's points may make it no number (a point at a distance of no number or at minus
// infinity) or an infinite level: no number counts as none, and a level stays on the
// engine's decibel scale, so that it can neither silence the voice nor make it reach
// every speaker.
float CurveAt(const SndSpatialVoice& voice, SndAttenuationUse use, float distance) {
  if (voice.attenuation == nullptr) {
    return 0.0f;
  }
  const CSndConversionTable* const curve = voice.attenuation->GetCurveFor(use);
  if (curve == nullptr || curve->Count() == 0) {
    return 0.0f;
  }
  const float value = curve->Convert(distance);
  const bool level = use == SndAttenuationUse::DryVolume || use == SndAttenuationUse::WetVolume ||
                     use == SndAttenuationUse::Lfe;
  return level ? SndDbWithinScale(value) : (std::isnan(value) ? 0.0f : value);
}

// A level added to a speaker's: a speaker the pan leaves silent stays silent, whatever a
// curve or the obstruction adds to the voice (a sound to the right is never heard on the
// left, however loud its curve makes it).
float Raised(float speakerDb, float addedDb) {
  return speakerDb <= kSndSilentDb ? kSndSilentDb : speakerDb + addedDb;
}

bool HasCone(const SndSpatialVoice& voice) {
  return voice.attenuation != nullptr && voice.attenuation->IsConeEnabled();
}

// An obstruction or occlusion curve, held as the attenuation's are: a volume on the
// decibel scale, no number as none.
float EnvCurve(SndEnvCurveRow row, SndEnvCurveColumn column, float level) {
  const float value =
      g_pEnvironmentMgr != nullptr ? g_pEnvironmentMgr->GetCurveValue(row, column, level * 100.0f) : 0.0f;
  return column == SndEnvCurveColumn::Volume ? SndDbWithinScale(value) : (std::isnan(value) ? 0.0f : value);
}

// The game object's values, or the defaults of a fresh object.
struct ObjectValues {
  explicit ObjectValues(const CSndRegisteredObj* obj) : m_obj(obj) {}
  float DryLevel() const { return m_obj != nullptr ? m_obj->GetDryLevel() : 1.0f; }
  float Scaling() const { return m_obj != nullptr ? m_obj->GetAttenuationScalingFactor() : 1.0f; }
  float Obstruction(uint32_t listener) const {
    return m_obj != nullptr ? m_obj->GetObstruction(listener) / 255.0f : 0.0f;
  }
  float Occlusion(uint32_t listener) const {
    return m_obj != nullptr ? m_obj->GetOcclusion(listener) / 255.0f : 0.0f;
  }
  uint32_t Mode() const {
    return m_obj != nullptr ? static_cast<uint32_t>(m_obj->GetMultiPositionType()) : 0;
  }

private:
  const CSndRegisteredObj* m_obj;
};

void FillAll(SndSpeakerVolumes* records, uint32_t count, float value) {
  for (uint32_t r = 0; r < count; ++r) {
    for (float& f : records[r].v) {
      f = value;
    }
  }
}

void KeepLouder(SndSpeakerVolumes& stored, const SndSpeakerVolumes& candidate) {
  for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
    stored.v[s] = std::max(stored.v[s], candidate.v[s]);
  }
}

// The pan of a voice that is positioned but not panned: centred, as a 2D voice, in dB.
void CentredPanDb(float centre, uint32_t channelMask, SndSpeakerVolumes* out, uint32_t n) {
  for (uint32_t r = 0; r < n; ++r) {
    out[r].Zero();
  }
  CSndSpeakerPan::GetSpeakerVolumes2D(0.5f, 0.5f, centre, true, channelMask, out);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      out[r].v[s] = LinToDb(out[r].v[s]);
    }
  }
}

// The last step of both types: the volume offset, no LFE speaker for the main channels,
// linear gains, the dry level on the dry path of a voice with sends; the LFE channel's
// own record carries only its LFE speaker.
void Finish(SndSpeakerVolumes* dry, SndSpeakerVolumes* wet, uint32_t n, bool hasLfe, float volumeOffset,
            float lfeOffset, float dryLfeDb, float wetLfeDb, float dryLevel, bool hasSends) {
  for (uint32_t r = 0; r < n; ++r) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      const bool lfe = s == SndSpeaker::Lfe;
      dry[r].v[s] = lfe ? 0.0f : SndMath::dBToLin(dry[r].v[s] + volumeOffset);
      if (hasSends) {
        wet[r].v[s] = lfe ? 0.0f : SndMath::dBToLin(wet[r].v[s] + volumeOffset);
        dry[r].v[s] *= dryLevel;
      }
    }
    dry[r].v[6] = dry[r].v[7] = 0.0f;
    if (hasSends) {
      wet[r].v[6] = wet[r].v[7] = 0.0f;
    }
  }
  if (!hasLfe) {
    return;
  }
  dry[n].Zero();
  dry[n].v[SndSpeaker::Lfe] = SndMath::dBToLin(dryLfeDb + lfeOffset);
  if (hasSends) {
    wet[n].Zero();
    wet[n].v[SndSpeaker::Lfe] = SndMath::dBToLin(wetLfeDb + lfeOffset);
    dry[n].v[SndSpeaker::Lfe] *= dryLevel;
  }
}

} // namespace

void SndFeedbackVolumes::ResetToSilence() {
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    level[p] = kSndSilentDb;
    for (auto& record : current[p]) {
      record.Zero();
    }
  }
}

void SndFeedbackVolumes::StorePrevious() {
  for (uint32_t p = 0; p < kMaxPlayers; ++p) {
    for (uint32_t c = 0; c < kMaxChannels; ++c) {
      previous[p][c] = current[p][c];
    }
  }
}

SNDRESULT CSndListener::Init() {
  const SndSpatialChangeScope changed;
  for (SndListenerData& listener : s_listeners) {
    listener = SndListenerData{};
    BuildMatrix(listener);
  }
  s_audioMask = 0xFFFFFFFF;
  s_feedbackMask = 0;
  return SND_Success;
}

void CSndListener::BuildMatrix(SndListenerData& listener) {
  SndVector side;
  SndMath::CrossProduct(listener.top, listener.front, side);
  const float basis[3][3] = {{side.x, side.y, side.z},
                             {listener.top.x, listener.top.y, listener.top.z},
                             {listener.front.x, listener.front.y, listener.front.z}};
  static constexpr float kTurn[3][3] = {
      {kSqrtHalf, 0.0f, kSqrtHalf}, {0.0f, 1.0f, 0.0f}, {-kSqrtHalf, 0.0f, kSqrtHalf}};
  SndMath::MatrixMul3by3(kTurn, basis, listener.matrix);
}

SndSoundPosition CSndListener::GetBoundPosition(uint32_t index) {
  const SndListenerData& listener = s_listeners[index < kNumListeners ? index : 0];
  constexpr float kAhead = 0.001f;
  SndSoundPosition bound;
  bound.position = {listener.position.x + listener.front.x * kAhead,
                    listener.position.y + listener.front.y * kAhead,
                    listener.position.z + listener.front.z * kAhead};
  bound.orientation = {-listener.front.x, -listener.front.y, -listener.front.z};
  return bound;
}

SNDRESULT CSndListener::SetPosition(uint32_t index, const SndListenerPosition& position) {
  const SndSpatialChangeScope changed;
  if (index >= kNumListeners) {
    return SND_InvalidParameter;
  }
  SndVector front{position.front[0], position.front[1], position.front[2]};
  SndVector top{position.top[0], position.top[1], position.top[2]};
  const SndVector at{position.position[0], position.position[1], position.position[2]};
  // A frame of no finite number places nothing: it would hear every sound from
  // everywhere. The listener stays where it was.
  if (!SndMath::IsFinite(front) || !SndMath::IsFinite(top) || !SndMath::IsFinite(at)) {
    return SND_InvalidParameter;
  }
  SndListenerData& listener = s_listeners[index];
  // The front is made orthogonal to the top: a front along the top is lost. The top is
  // made unit length first, or a longer top would leave the front off square; so is the
  // front, whose part along the top came to an infinity past the float range (and the
  // listener's frame to no number, hearing every sound from everywhere).
  SndMath::Normalize(top);
  SndMath::Normalize(front);
  const float along = SndMath::DotProduct(front, top);
  front = {front.x - along * top.x, front.y - along * top.y, front.z - along * top.z};
  // Both of unit length, what is left is the sine of the angle between them: for a front
  // along the top it is rounding alone, which made unit length would turn the front into
  // the top. Such a front is lost.
  constexpr double kRoundingAlone = 1e-6;
  if (SndMath::PreciseMagnitude(front) < kRoundingAlone) {
    front = SndVector{};
  }
  SndMath::Normalize(front);
  listener.front = front;
  listener.top = top;
  listener.position = at;
  BuildMatrix(listener);
  return SND_Success;
}

void CSndListener::SetScalingFactor(uint32_t index, float factor) {
  const SndSpatialChangeScope changed;
  if (index < kNumListeners) {
    s_listeners[index].scalingFactor = factor;
  }
}

float CSndListener::GetScalingFactor(uint32_t index) {
  return index < kNumListeners ? s_listeners[index].scalingFactor : 1.0f;
}

SNDRESULT CSndListener::SetSpatialization(uint32_t index, bool spatialized,
                                          const SndGameSpeakerVolumes* offsets) {
  const SndSpatialChangeScope changed;
  if (index >= kNumListeners) {
    return SND_InvalidParameter;
  }
  SndListenerData& listener = s_listeners[index];
  listener.spatialized = spatialized;
  if (offsets != nullptr) {
    listener.speakerOffsets.Zero();
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      listener.speakerOffsets.v[s] = offsets->volumes[s];
    }
  }
  return SND_Success;
}

void CSndListener::SetListenerPipeline(uint32_t index, bool audio, bool feedback) {
  const SndSpatialChangeScope changed;
  if (index >= kNumListeners) {
    return;
  }
  const uint32_t bit = 1u << index;
  s_audioMask = audio ? (s_audioMask | bit) : (s_audioMask & ~bit);
  s_feedbackMask = feedback ? (s_feedbackMask | bit) : (s_feedbackMask & ~bit);
}

float CSndListener::ApplyCone(const SndSpatialVoice& voice, const SndVector& toListener,
                              const SndVector& orientation, float& share) {
  share = 0.0f;
  // The game's facing gives a direction only, whatever its length: taken as it comes, a
  // short one would put a listener straight ahead off axis. At the emitter itself, or
  // with a facing of no length, there is no direction to be off axis from: the cone does
  // not attenuate, rather than divide by zero. Lengths in double, so that long vectors
  // neither overflow nor short ones vanish.
  const double length = SndMath::PreciseMagnitude(toListener);
  const double facing = SndMath::PreciseMagnitude(orientation);
  if (!(length > 0.0) || !(facing > 0.0)) {
    return 0.0f;
  }
  const double dot = SndMath::PreciseDotProduct(toListener, orientation);
  const float cosine = static_cast<float>(std::clamp(dot / (length * facing), -1.0, 1.0));
  const float angle = std::acos(cosine);
  const CSndAttenuation& attenuation = *voice.attenuation;
  share = SndMath::InterpolateClamped(attenuation.GetConeInnerHalfAngle(), 0.0f,
                                      attenuation.GetConeOuterHalfAngle(), 1.0f, angle);
  if (std::isnan(share)) {
    share = 0.0f;
  }
  return voice.coneOutsideVolume * share;
}

SndDistanceAttenuation CSndListener::ComputeDistanceAttenuation(const SndVector& listenerPosition,
                                                                const SndSoundPosition& source,
                                                                double divisor, const SndSpatialVoice& voice,
                                                                bool coneApplies, float& coneFactor) {
  SndDistanceAttenuation result;
  const SndVector toListener = Minus(listenerPosition, source.position);
  // The length and its division by the scalings in double: in float the square of a
  // coordinate past about 1.8e19 overflows and one under about 1e-19 vanishes, so that
  // under a scaling that brings such a distance onto the curve the emitter was taken for
  // one at the curve's far end, or at the listener. Past the float range it is infinite.
  const double distance = SndMath::PreciseMagnitude(toListener) / divisor;
  result.distance = distance > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                                 : static_cast<float>(distance);
  result.dryVolume = CurveAt(voice, SndAttenuationUse::DryVolume, result.distance);
  const bool sameCurve =
      voice.attenuation != nullptr && voice.attenuation->GetCurveUse(SndAttenuationUse::DryVolume) ==
                                          voice.attenuation->GetCurveUse(SndAttenuationUse::WetVolume);
  result.wetVolume =
      sameCurve ? result.dryVolume : CurveAt(voice, SndAttenuationUse::WetVolume, result.distance);
  if (coneApplies) {
    // The angle is taken from the true direction; the scaling divides distances only.
    float share = 0.0f;
    result.dryVolume += ApplyCone(voice, toListener, source.orientation, share);
    coneFactor = std::min(coneFactor, share);
  }
  return result;
}

void CSndListener::ComputeSpeakerVolumes3D(const SndSpatialVoice& voice, SndAudioParams& params,
                                           uint32_t channelMask, SndSpeakerVolumes* wet,
                                           SndSpeakerVolumes* dry, float& dryPathLpf, bool hasSends) {
  const bool hasLfe = (channelMask & kLfeBit) != 0;
  const uint32_t n = std::min<uint32_t>(SndChannelCount(channelMask & ~kLfeBit), kMaxRecords - 1);
  const uint32_t numRecords = n + (hasLfe ? 1 : 0);
  const float volumeOffset = params.volume < 0.0f ? params.volume : 0.0f;
  const float lfeOffset = params.lfe < 0.0f ? params.lfe : 0.0f;
  const ObjectValues object(voice.gameObj);
  FillAll(dry, numRecords, kSndSilentDb);
  if (hasSends) {
    FillAll(wet, numRecords, kSndSilentDb);
  }
  const bool cone = HasCone(voice);
  float coneFactor = 1.0f;
  bool coneMeasured = false;
  SndFeedbackVolumes* const feedback = voice.feedback;
  const float dryLevel = object.DryLevel();
  SndSpeakerVolumes pan[kMaxRecords];

  if (voice.positioningType == kSndPositioningUserDefined) {
    SndSoundPosition source{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};
    if (voice.positions != nullptr && voice.numPositions != 0) {
      source = voice.positions[0];
    }
    const bool relative = (voice.positioningFlags & kSndSpatialListenerRelative) != 0;
    const bool coneHere = cone && relative;
    coneMeasured = coneHere;
    const SndDistanceAttenuation att =
        ComputeDistanceAttenuation(SndVector{}, source, object.Scaling(), voice, coneHere, coneFactor);
    const float spread = CurveAt(voice, SndAttenuationUse::Spread, att.distance);
    const float lpf = CurveAt(voice, SndAttenuationUse::Lpf, att.distance);
    params.lpf = std::max(params.lpf, lpf);
    const float lfeLevel = CurveAt(voice, SndAttenuationUse::Lfe, att.distance);
    float dryVolume = att.dryVolume;

    if ((voice.positioningFlags & kSndSpatialPan) == 0) {
      CentredPanDb(voice.centre, channelMask, dry, n);
    } else {
      const uint32_t mask = voice.listenerMask & 0xFF;
      const bool ownFrame = mask == 0 || relative;
      // Of several frames the loudest speaker and the weakest cone count.
      float coneVolume = -1.0e30f;
      // The turned frame of a listener at its defaults.
      static const SndListenerData turned{};
      for (uint32_t i = 0; i < kNumListeners; ++i) {
        if (!ownFrame && (mask & (1u << i)) == 0) {
          continue;
        }
        const SndListenerData& frame = ownFrame ? turned : s_listeners[i];
        const auto [x, z] = InTurnedFrame(source.position, frame.matrix);
        CSndSpeakerPan::GetSpeakerVolumes3D(x, z, voice.centre, spread, pan, n);
        for (uint32_t r = 0; r < n; ++r) {
          KeepLouder(dry[r], pan[r]);
        }
        if (cone && !relative) {
          const float sideX = kSqrtHalf * (x - z);
          const float frontZ = kSqrtHalf * (x + z);
          float share = 0.0f;
          coneVolume = std::max(
              coneVolume, ApplyCone(voice, SndVector{-sideX, 0.0f, -frontZ}, source.orientation, share));
        }
        if (ownFrame) {
          break;
        }
      }
      if (cone && !relative && coneVolume > -1.0e30f) {
        dryVolume += coneVolume;
      }
    }
    if (feedback != nullptr) {
      for (uint32_t r = 0; r < n && r < SndFeedbackVolumes::kMaxChannels; ++r) {
        for (uint32_t s = 0; s < 8; ++s) {
          feedback->current[0][r].v[s] = s < SndSpeaker::Count ? SndMath::dBToLin(dry[r].v[s]) : 0.0f;
        }
      }
      feedback->level[0] = dryVolume;
    }
    for (uint32_t r = 0; r < n; ++r) {
      for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
        const float record = dry[r].v[s];
        dry[r].v[s] = Raised(record, dryVolume);
        if (hasSends) {
          wet[r].v[s] = Raised(record, att.wetVolume);
        }
      }
    }
    Finish(dry, wet, n, hasLfe, volumeOffset, lfeOffset, lfeLevel, lfeLevel, dryLevel, hasSends);
    dryPathLpf = 0.0f;
  } else {
    float lpfMinimum = 100.0f;
    float obstructionMinimum = 1.0f;
    float occlusionMinimum = 1.0f;
    const uint32_t mode = object.Mode();
    const bool allPositions =
        (mode == MultiPositionType_MultiSources || mode == MultiPositionType_MultiDirections) &&
        voice.positions != nullptr && voice.numPositions != 0;
    const uint32_t numPositions = allPositions ? voice.numPositions : 1;
    const SndSoundPosition fallback{};
    float dryLfe = kSndSilentDb;
    float wetLfe = kSndSilentDb;
    if (feedback != nullptr) {
      feedback->ResetToSilence();
    }
    const bool audible = !voice.isFeedbackVoice;

    for (uint32_t i = 0; i < kNumListeners; ++i) {
      if ((voice.listenerMask & (1u << i)) == 0) {
        continue;
      }
      const SndListenerData& listener = s_listeners[i];
      const double divisor = double{listener.scalingFactor} * object.Scaling();
      const float obstruction = object.Obstruction(i);
      const float occlusion = object.Occlusion(i);
      const float occlusionVolume = EnvCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume, occlusion);
      const float obstructionVolume =
          EnvCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, obstruction);
      obstructionMinimum = std::min(obstructionMinimum, obstruction);
      occlusionMinimum = std::min(occlusionMinimum, occlusion);
      const bool combine = audible && (s_audioMask & (1u << i)) != 0;
      const bool toMotion = feedback != nullptr && (s_feedbackMask & (1u << i)) != 0;

      // Mode 1 adds the positions of one listener as linear sums.
      SndSpeakerVolumes drySum[kMaxRecords];
      SndSpeakerVolumes wetSum[kMaxRecords];
      float dryLfeSum = 0.0f;
      float wetLfeSum = 0.0f;

      for (uint32_t p = 0; p < numPositions; ++p) {
        const SndSoundPosition& source =
            voice.positions != nullptr && voice.numPositions != 0 ? voice.positions[p] : fallback;
        coneMeasured = coneMeasured || cone;
        const SndDistanceAttenuation att =
            ComputeDistanceAttenuation(listener.position, source, divisor, voice, cone, coneFactor);
        const float lfeLevel = CurveAt(voice, SndAttenuationUse::Lfe, att.distance);
        if (!listener.spatialized) {
          for (uint32_t r = 0; r < n; ++r) {
            pan[r] = listener.speakerOffsets;
          }
          lpfMinimum = 0.0f;
        } else if ((voice.positioningFlags & kSndSpatialPan) == 0) {
          CentredPanDb(voice.centre, channelMask, pan, n);
          lpfMinimum = 0.0f;
        } else {
          const SndVector v = Minus(source.position, listener.position);
          const auto [x, z] = InTurnedFrame(v, listener.matrix);
          const float spread = CurveAt(voice, SndAttenuationUse::Spread, att.distance);
          lpfMinimum = std::min(lpfMinimum, CurveAt(voice, SndAttenuationUse::Lpf, att.distance));
          CSndSpeakerPan::GetSpeakerVolumes3D(x, z, voice.centre, spread, pan, n);
        }

        if (combine) {
          const float dryAdd = att.dryVolume + obstructionVolume + occlusionVolume;
          const float wetAdd = att.wetVolume + occlusionVolume;
          const float dryLfeCandidate = lfeLevel + obstructionVolume + occlusionVolume;
          const float wetLfeCandidate = lfeLevel + occlusionVolume;
          for (uint32_t r = 0; r < n; ++r) {
            for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
              const float dryCandidate = Raised(pan[r].v[s], dryAdd);
              const float wetCandidate = Raised(pan[r].v[s], wetAdd);
              if (mode == MultiPositionType_MultiSources) {
                drySum[r].v[s] += SndMath::dBToLin(dryCandidate);
                // Without sends the wet path is never read: half the conversions saved.
                if (hasSends) {
                  wetSum[r].v[s] += SndMath::dBToLin(wetCandidate);
                }
              } else {
                dry[r].v[s] = std::max(dry[r].v[s], dryCandidate);
                if (hasSends) {
                  wet[r].v[s] = std::max(wet[r].v[s], wetCandidate);
                }
              }
            }
          }
          if (mode == MultiPositionType_MultiSources) {
            dryLfeSum += SndMath::dBToLin(dryLfeCandidate);
            if (hasSends) {
              wetLfeSum += SndMath::dBToLin(wetLfeCandidate);
            }
          } else {
            dryLfe = std::max(dryLfe, dryLfeCandidate);
            wetLfe = std::max(wetLfe, wetLfeCandidate);
          }
        }

        if (toMotion) {
          const float level = att.dryVolume + obstructionVolume + occlusionVolume;
          for (uint32_t player = 0; player < SndFeedbackVolumes::kMaxPlayers; ++player) {
            if (feedback->playerListener[player] != i || (feedback->activePlayers & (1u << player)) == 0) {
              continue;
            }
            feedback->level[player] = std::max(feedback->level[player], level);
            for (uint32_t r = 0; r < n && r < SndFeedbackVolumes::kMaxChannels; ++r) {
              for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
                feedback->current[player][r].v[s] =
                    std::max(feedback->current[player][r].v[s], SndMath::dBToLin(pan[r].v[s]));
              }
            }
          }
        }
      }

      if (combine && mode == MultiPositionType_MultiSources) {
        for (uint32_t r = 0; r < n; ++r) {
          for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
            dry[r].v[s] = std::max(dry[r].v[s], LinToDb(drySum[r].v[s]));
            if (hasSends) {
              wet[r].v[s] = std::max(wet[r].v[s], LinToDb(wetSum[r].v[s]));
            }
          }
        }
        dryLfe = std::max(dryLfe, LinToDb(dryLfeSum));
        if (hasSends) {
          wetLfe = std::max(wetLfe, LinToDb(wetLfeSum));
        }
      }
    }

    params.lpf = std::max(params.lpf, lpfMinimum);
    Finish(dry, wet, n, hasLfe, volumeOffset, lfeOffset, dryLfe, wetLfe, dryLevel, hasSends);
    params.lpf = std::max(params.lpf,
                          EnvCurve(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass, occlusionMinimum));
    dryPathLpf = EnvCurve(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass, obstructionMinimum);
  }

  if (cone && voice.coneLowPass > 0.0f) {
    const float factor = coneMeasured ? coneFactor : 0.0f;
    params.lpf =
        std::max(params.lpf, SndMath::InterpolateClamped(0.0f, 0.0f, 1.0f, voice.coneLowPass, factor));
  }

  if ((voice.callbackFlags & SndCallback_SpeakerVolumeMatrix) != 0) {
    DoSpeakerVolumeMatrixCallback(voice.playingID, dry, wet, channelMask, hasSends);
  }
}

bool CSndListener::IsBelowThreshold(const SndSpatialVoice& voice, const SndAudioParams& params,
                                    uint32_t channelMask, bool hasSends) {
  const bool hasLfe = (channelMask & kLfeBit) != 0;
  if (voice.positioningType == kSndPositioning2D) {
    const float threshold = CSndVolumeThreshold::GetDb();
    return params.volume <= threshold && (!hasLfe || params.lfe <= threshold);
  }
  // A centre channel, with the voice's LFE, stands for the voice; the game is not called
  // back for this trial.
  const uint32_t trialMask = 0x4 | (channelMask & kLfeBit);
  SndSpatialVoice trial = voice;
  trial.callbackFlags = 0;
  SndAudioParams trialParams = params;
  SndSpeakerVolumes dry[2];
  SndSpeakerVolumes wet[2];
  float dryPathLpf = 0.0f;
  ComputeSpeakerVolumes3D(trial, trialParams, trialMask, wet, dry, dryPathLpf, hasSends);
  if (voice.isFeedbackVoice && voice.feedback != nullptr) {
    ComputeFeedbackVolumes(*voice.feedback, voice.positioningType, voice.feedbackVolume, dry, hasLfe ? 2 : 1);
    return voice.feedback->belowThreshold;
  }
  const float threshold = CSndVolumeThreshold::GetLinear();
  const uint32_t numRecords = hasLfe ? 2 : 1;
  for (uint32_t r = 0; r < numRecords; ++r) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      if (dry[r].v[s] > threshold || (hasSends && wet[r].v[s] > threshold)) {
        return false;
      }
    }
  }
  return true;
}

void CSndListener::ComputeFeedbackVolumes(SndFeedbackVolumes& block, uint32_t positioningType,
                                          float feedbackVolume, const SndSpeakerVolumes* dry,
                                          uint32_t numRecords) {
  if (block.keepPrevious) {
    block.StorePrevious();
  }
  block.belowThreshold = true;
  const float threshold = CSndVolumeThreshold::GetLinear();
  const uint32_t channels = std::min<uint32_t>(numRecords, SndFeedbackVolumes::kMaxChannels);
  for (uint32_t p = 0; p < SndFeedbackVolumes::kMaxPlayers; ++p) {
    if ((block.activePlayers & (1u << p)) == 0) {
      continue;
    }
    const float level = block.level[p] + block.volume - block.busVolume;
    float gain;
    if (level <= 0.0f) {
      gain = SndMath::dBToLin(level);
    } else {
      const float inverse = SndMath::dBToLin(-level);
      gain = inverse != 0.0f ? 1.0f / inverse : 65535.0f;
    }
    const bool perPlayer = positioningType == kSndPositioningGameDefined;
    const uint32_t player = perPlayer ? p : 0;
    if (perPlayer) {
      gain *= SndMath::dBToLin(feedbackVolume) * block.normalization[p];
    } else {
      gain *= block.normalization[0];
    }
    for (uint32_t c = 0; c < channels; ++c) {
      SndSpeakerVolumes& record = block.current[player][c];
      if (!perPlayer) {
        record = dry[c];
      }
      for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
        record.v[s] *= gain;
        if (record.v[s] > threshold) {
          block.belowThreshold = false;
        }
      }
    }
    if (!perPlayer) {
      break;
    }
  }
}

void CSndListener::DoSpeakerVolumeMatrixCallback(SndPlayingID playingID, SndSpeakerVolumes* dry,
                                                 SndSpeakerVolumes* wet, uint32_t channelMask,
                                                 bool hasSends) {
  if (g_pPlayingMgr == nullptr) {
    return;
  }
  // The game reads and writes six-float records: the gains are copied out and back.
  const uint32_t channels = std::min<uint32_t>(SndChannelCount(channelMask), kMaxRecords);
  SndGameSpeakerVolumes dryOut[kMaxRecords];
  SndGameSpeakerVolumes wetOut[kMaxRecords];
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      dryOut[c].volumes[s] = dry[c].v[s];
      if (hasSends) {
        wetOut[c].volumes[s] = wet[c].v[s];
      }
    }
  }
  SndSpeakerVolumeMatrixCallbackInfo info;
  info.pVolumesDry = dryOut;
  info.pVolumesWet = hasSends ? wetOut : nullptr;
  info.channelMask = channelMask;
  info.hasSends = hasSends;
  g_pPlayingMgr->NotifySpeakerVolumeMatrix(playingID, info);
  // A gain the game leaves that is no finite number would reach the mix as NaN, and every
  // effect and bus after it: that speaker is silent instead.
  const auto finite = [](float gain) { return std::isfinite(gain) ? gain : 0.0f; };
  for (uint32_t c = 0; c < channels; ++c) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      dry[c].v[s] = finite(dryOut[c].volumes[s]);
      if (hasSends) {
        wet[c].v[s] = finite(wetOut[c].volumes[s]);
      }
    }
  }
}
