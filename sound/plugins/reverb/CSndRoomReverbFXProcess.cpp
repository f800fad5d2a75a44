// The room reverb's per-buffer processing: blocks of at most 256 frames through the
// mono send, the reflections, the diffusers and the delay network, mixed into each
// speaker of the three channel-layout families.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/plugins/reverb/CSndRoomReverbFX.h"

namespace {

// Speaker bits of a channel mask. Channels in a buffer are not in bit order: the loops below visit
// LFE last, although its bit lies below those of the rears.
constexpr uint32_t kL = 0x1;
constexpr uint32_t kR = 0x2;
constexpr uint32_t kC = 0x4;
constexpr uint32_t kLfe = 0x8;
constexpr uint32_t kRL = 0x10;
constexpr uint32_t kRR = 0x20;
// About 1 / sqrt(2), the gain at which a pair of outputs is summed into one speaker.
constexpr float kHalfPower = 0.707106f;

// The family fixes how many late outputs the network produces: two, four or six.
enum class Family { None, Stereo, Quad, Surround };

Family FamilyOf(uint32_t mask) {
  switch (mask) {
  case 0x3:
  case 0x4:
  case 0x8:
  case 0xB:
  case 0xC:
    return Family::Stereo;
  // Left, right and centre without rears still count as Quad, because the centre then draws on the
  // second pair of late outputs. A mask not listed gives None and the buffer passes through
  // untouched.
  case 0x7:
  case 0xF:
  case 0x33:
    return Family::Quad;
  case 0x37:
  case 0x3B:
  case 0x3F:
    return Family::Surround;
  default:
    return Family::None;
  }
}

void WidthCoefs(float width, float& c, float& s) {
  // A width outside 0 to 180 degrees has no meaning; one that is not a number or is
  // infinite would make every late sample NaN. Held to the range, NaN counting as 0.
  width = std::isnan(width) ? 0.0f : std::clamp(width, 0.0f, 180.0f);
  // Maps the angle to a gain pair with c x c + s x s = 1, which keeps the power steady. At 180
  // degrees c is 1 and s is 0, so the sides stay apart; at 0 both are about 0.707 and both
  // speakers get the same mix; at 90 they are about 0.854 and 0.521.
  c = 0.707106f + 0.292894f * width * 0.0055555557f;
  const float rest = 1.0f - c * c;
  // Rounding near 180 degrees can push c slightly above 1, and the square root of a negative rest
  // would be NaN.
  s = rest > 0.0f ? std::sqrt(rest) : 0.0f;
}

// out := out x dry + a x gA + b x gB, each gain moving from its `from` to its `to`
// value across the block when any of them changes (the frame uses the gain first).
struct MixTerm {
  const float* a;
  float gAFrom, gATo;
  const float* b;
  float gBFrom, gBTo;
};

// Both sources are read unconditionally, so neither may be null, and a ramp needs at least one
// frame because the step is divided by the count. Over 256 frames a gain going from 0 to 1 ends at
// 255/256; the next block starts at the exact target, so rounding in the steps does not carry
// over.
void MixInto(float* out, uint32_t frames, float dryFrom, float dryTo, const MixTerm& t) {
  if (dryFrom == dryTo && t.gAFrom == t.gATo && t.gBFrom == t.gBTo) {
    for (uint32_t i = 0; i < frames; ++i) {
      out[i] = out[i] * dryTo + t.a[i] * t.gATo + t.b[i] * t.gBTo;
    }
    return;
  }
  const float n = static_cast<float>(frames);
  const float dryStep = (dryTo - dryFrom) / n;
  const float aStep = (t.gATo - t.gAFrom) / n;
  const float bStep = (t.gBTo - t.gBFrom) / n;
  float dry = dryFrom;
  float gA = t.gAFrom;
  float gB = t.gBFrom;
  for (uint32_t i = 0; i < frames; ++i) {
    out[i] = out[i] * dry + t.a[i] * gA + t.b[i] * gB;
    dry += dryStep;
    gA += aStep;
    gB += bStep;
  }
}

} // namespace

CSndRoomReverbFX::MixGains CSndRoomReverbFX::GainsOf(const SndReverbRunTimeValues& v) {
  // Filled by position in the member order of MixGains; the two zeros are the width gains, set on
  // the next line.
  MixGains g{v.fDryLevel,    v.fReverbLevel, v.fERLevel, v.fFrontLevel, v.fRearLevel,
             v.fCenterLevel, v.fLfeLevel,    0.0f,       0.0f};
  WidthCoefs(v.fStereoWidth, g.fWidthC, g.fWidthS);
  return g;
}

void CSndRoomReverbFX::ProcessBuffer(SndAudioBuffer& buffer) {
  const Family family = FamilyOf(m_uChannelMask);
  // The channel walk in ProcessBlock counts set bits of m_uChannelMask, so a buffer with another
  // layout would be indexed wrongly. It is left dry.
  if (family == Family::None || buffer.channelMask != m_uChannelMask) {
    return;
  }
  const uint32_t rc = m_uReflectionChannels;
  const bool hasRears = (m_uChannelMask & (kRL | kRR)) != 0;
  uint32_t lateOutputs = 2;
  // Regions of 256 floats: mono send, late input, the late outputs, then the early channels and
  // their rear copies. Full surround with two reflection channels needs 8 + 2 x 2 = 12. These
  // counts must agree with the pointers ProcessBlock lays out.
  uint32_t regions = 4 + rc;
  bool rearEarly = false;
  if (family == Family::Quad) {
    lateOutputs = 4;
    rearEarly = hasRears && rc != 0;
    regions = 6 + rc + (rearEarly ? 2 : 0);
  } else if (family == Family::Surround) {
    lateOutputs = 6;
    rearEarly = rc != 0;
    regions = 8 + 2 * rc;
  }
  float* scratch = static_cast<float*>(m_pAllocator->Malloc(regions * kBlockFrames * sizeof(float)));
  // Without scratch memory the buffer keeps its dry signal at its original level.
  if (scratch == nullptr) {
    return;
  }
  // With no rear speakers in this family, front and rear levels are pinned to 1 in the parameters
  // themselves, before the target gains are taken from them.
  if (family == Family::Quad && !hasRears) {
    m_pParams->runTime.fFrontLevel = 1.0f;
    m_pParams->runTime.fRearLevel = 1.0f;
  }
  // m_prevRunTime must still hold the previous buffer's values here, or a gain change would jump
  // instead of ramping.
  MixGains from = GainsOf(m_prevRunTime);
  const MixGains to = GainsOf(m_pParams->runTime);
  for (uint32_t start = 0; start < buffer.validFrames; start += kBlockFrames) {
    const uint32_t frames = std::min<uint32_t>(kBlockFrames, buffer.validFrames - start);
    ProcessBlock(buffer, start, frames, scratch, lateOutputs, rearEarly, from, to);
    // The ramp takes place within the first block only. A 600-frame buffer runs as 256, 256 and 88
    // frames, and the last two use constant gains.
    from = to;
  }
  m_pAllocator->Free(scratch);
}

void CSndRoomReverbFX::DownMix(const SndAudioBuffer& buffer, uint32_t start, uint32_t frames,
                               float* mono) const {
  const uint32_t mask = m_uChannelMask;
  const float cc = std::min(m_pParams->fInputCenterLevel, 1.0f);
  const float cl = std::min(m_pParams->fInputLfeLevel, 1.0f);
  // Sums the squared channel weights, so that dividing by the root makes the squares of the final
  // weights add up to 1. Plain stereo gives a power of 2 and a weight of about 0.707 per channel;
  // a centre at 0.5 adds 0.25.
  float power = 0.0f;
  for (uint32_t bit : {kL, kR, kRL, kRR}) {
    power += (mask & bit) != 0 ? 1.0f : 0.0f;
  }
  power += (mask & kC) != 0 ? cc * cc : 0.0f;
  power += (mask & kLfe) != 0 ? cl * cl : 0.0f;
  // Nothing to send (every present channel at zero level) gives silence, not 0 x inf.
  const float k = power > 0.0f ? std::sqrt(1.0f / power) : 0.0f;

  std::memset(mono, 0, frames * sizeof(float));
  uint32_t channel = 0;
  for (uint32_t bit : {kL, kR, kC, kRL, kRR, kLfe}) {
    if ((mask & bit) == 0) {
      continue;
    }
    const float weight = bit == kC ? k * cc : bit == kLfe ? k * cl : k;
    // The index advances for present speakers only: with mask 0x33, rear left is channel 2.
    const float* in = buffer.Channel(channel++) + start;
    for (uint32_t i = 0; i < frames; ++i) {
      mono[i] += weight * in[i];
    }
  }
  // A sample that is not a finite number would circle in the delay network for ever,
  // and every later buffer would be NaN: the send takes it as silence.
  for (uint32_t i = 0; i < frames; ++i) {
    mono[i] = std::isfinite(mono[i]) ? mono[i] : 0.0f;
  }
}

void CSndRoomReverbFX::RunToneFilters(uint32_t position, uint32_t instance, float* samples, uint32_t frames) {
  for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
    // The position comes from the effect's own set-up copy, not from the live parameters. Filters
    // sharing a position run one after another in place. Each instance is a separate filter
    // object, so the left and right early signals do not share one.
    if (m_prevSetup.uFilterPosition[f] == position && instance < m_uToneFilterInstances[f]) {
      m_pToneFilters[m_uFirstToneFilter[f] + instance].Process(samples, frames);
    }
  }
}

void CSndRoomReverbFX::ProcessBlock(SndAudioBuffer& buffer, uint32_t start, uint32_t frames, float* scratch,
                                    uint32_t lateOutputs, bool rearEarly, const MixGains& from,
                                    const MixGains& to) {
  // The scratch memory arrives uncleared, so each region has to be written before it is read.
  float* mono = scratch;
  float* lateIn = scratch + kBlockFrames;
  float* late[6] = {};
  for (uint32_t j = 0; j < lateOutputs; ++j) {
    late[j] = scratch + (2 + j) * kBlockFrames;
  }
  const uint32_t rc = m_uReflectionChannels;
  float* early[4] = {};
  for (uint32_t j = 0; j < rc + (rearEarly ? 2u : 0u); ++j) {
    early[j] = scratch + (2 + lateOutputs + j) * kBlockFrames;
  }

  DownMix(buffer, start, frames, mono);
  RunToneFilters(3, 0, mono, frames);
  // The pre-delay has to take its input before the reflection delay below overwrites the mono send
  // in place.
  if (m_preDelay.pBuffer != nullptr) {
    m_preDelay.Process(mono, lateIn, frames);
  } else {
    std::memcpy(lateIn, mono, frames * sizeof(float));
  }
  if (m_reflectionDelay.pBuffer != nullptr) {
    m_reflectionDelay.Process(mono, mono, frames);
  }
  if (rc != 0 && m_pReflectionUnit != nullptr) {
    m_pReflectionUnit->Process(mono, early[0], early[1], frames);
    RunToneFilters(1, 0, early[0], frames);
    RunToneFilters(1, 1, early[1], frames);
    // The rear copies are taken after the tone filters, so they carry the same colour as the
    // fronts without a second filter run.
    if (rearEarly) {
      for (uint32_t side = 0; side < 2; ++side) {
        if (m_rearDelays[side].pBuffer != nullptr) {
          m_rearDelays[side].Process(early[side], early[2 + side], frames);
        } else {
          std::memcpy(early[2 + side], early[side], frames * sizeof(float));
        }
      }
    }
  }
  for (SND::SndReverbDiffuser& diffuser : m_diffusers) {
    diffuser.Process(lateIn, frames);
  }
  RunToneFilters(2, 0, lateIn, frames);

  // Gives the delay units silent outputs to start from; with no units at all, the late part is
  // then silence and not leftover memory.
  for (uint32_t j = 0; j < lateOutputs; ++j) {
    std::memset(late[j], 0, frames * sizeof(float));
  }
  const SND::SndReverbTapLayout layout = lateOutputs == 2   ? SND::SndReverbTapLayout::Stereo
                                         : lateOutputs == 4 ? SND::SndReverbTapLayout::Quad
                                                            : SND::SndReverbTapLayout::Surround;
  for (uint32_t k = 0; k < m_uDelayUnitCount && m_pDelayUnits != nullptr; ++k) {
    SND::SndReverbDelayUnit& unit = m_pDelayUnits[k];
    // The input is delayed in place, so the delays add up along the chain: the third unit hears
    // the send after the delays of the first three.
    unit.inputDelay.Process(lateIn, lateIn, frames);
    unit.Process(lateIn, frames, layout, late, k % 2);
  }
  // Held to 1, so a network gain above about 0.707 changes nothing, while 0.25 scales by about
  // 0.354. A scale within 0.01 of 1 is skipped, an error below 0.1 dB.
  const float scale = std::min(m_fNetworkGain * 1.4142135f, 1.0f);
  if (std::fabs(scale - 1.0f) > 0.01f) {
    for (uint32_t j = 0; j < lateOutputs; ++j) {
      for (uint32_t i = 0; i < frames; ++i) {
        late[j][i] *= scale;
      }
    }
  }
  for (uint32_t j = 0; j < lateOutputs; ++j) {
    m_dcBlockers[j].Process(late[j], frames);
  }

  // Mix into the speakers present, in the buffer's channel order.
  const bool stereo = lateOutputs == 2;
  // Rears use the last pair of late outputs; centre and LFE use the second pair, or the only pair
  // in the stereo family. There the rear pointers are null, which is harmless because no mask of
  // that family has a rear bit.
  const float* rearLate0 = lateOutputs == 6 ? late[4] : late[2];
  const float* rearLate1 = lateOutputs == 6 ? late[5] : late[3];
  const float* sumLate0 = stereo ? late[0] : late[2];
  const float* sumLate1 = stereo ? late[1] : late[3];
  uint32_t channel = 0;
  for (uint32_t bit : {kL, kR, kC, kRL, kRR, kLfe}) {
    if ((m_uChannelMask & bit) == 0) {
      continue;
    }
    float* out = buffer.Channel(channel++) + start;
    MixTerm lateTerm{};
    MixTerm earlyTerm{};
    bool hasEarly = false;
    // Gains for outputs 0 and 1 of a pair: the left speaker takes c of the first and s of the
    // second, the right speaker the reverse.
    auto pair = [](const MixGains& g, float level, bool swap) {
      return std::pair<float, float>{level * (swap ? g.fWidthS : g.fWidthC),
                                     level * (swap ? g.fWidthC : g.fWidthS)};
    };
    if (bit == kL || bit == kR) {
      const bool swap = bit == kR;
      // The front level has no effect in the stereo family, where the late and early levels alone
      // set the gain.
      const float lateFrom = from.fLate * (stereo ? 1.0f : from.fFront);
      const float lateTo = to.fLate * (stereo ? 1.0f : to.fFront);
      const auto [la0, la1] = pair(from, lateFrom, swap);
      const auto [lb0, lb1] = pair(to, lateTo, swap);
      lateTerm = {late[0], la0, lb0, late[1], la1, lb1};
      const float erFrom = from.fEarly * (stereo ? 1.0f : from.fFront);
      const float erTo = to.fEarly * (stereo ? 1.0f : to.fFront);
      const auto [ea0, ea1] = pair(from, erFrom, swap);
      const auto [eb0, eb1] = pair(to, erTo, swap);
      earlyTerm = {early[0], ea0, eb0, early[1], ea1, eb1};
      // With no reflection channels the early pointers are null, and this flag keeps them out of
      // MixInto.
      hasEarly = rc != 0;
    } else if (bit == kC) {
      const float gFrom = kHalfPower * from.fLate * (stereo ? 1.0f : from.fCenter);
      const float gTo = kHalfPower * to.fLate * (stereo ? 1.0f : to.fCenter);
      lateTerm = {sumLate0, gFrom, gTo, sumLate1, gFrom, gTo};
      const float eFrom = kHalfPower * from.fEarly;
      const float eTo = kHalfPower * to.fEarly;
      earlyTerm = {early[0], eFrom, eTo, early[1], eFrom, eTo};
      // The centre gets reflections only in the stereo family; in the larger layouts they stay
      // with the left and right pairs.
      hasEarly = stereo && rc != 0;
    } else if (bit == kRL || bit == kRR) {
      const bool swap = bit == kRR;
      const auto [la0, la1] = pair(from, from.fLate * from.fRear, swap);
      const auto [lb0, lb1] = pair(to, to.fLate * to.fRear, swap);
      lateTerm = {rearLate0, la0, lb0, rearLate1, la1, lb1};
      const auto [ea0, ea1] = pair(from, from.fEarly * from.fRear, swap);
      const auto [eb0, eb1] = pair(to, to.fEarly * to.fRear, swap);
      earlyTerm = {early[2], ea0, eb0, early[3], ea1, eb1};
      hasEarly = rearEarly;
    } else {
      // LFE takes late reverberation only, and its level applies in the stereo family too.
      const float gFrom = kHalfPower * from.fLate * from.fLfe;
      const float gTo = kHalfPower * to.fLate * to.fLfe;
      lateTerm = {sumLate0, gFrom, gTo, sumLate1, gFrom, gTo};
    }
    MixInto(out, frames, from.fDry, to.fDry, lateTerm);
    if (hasEarly) {
      // The first pass has already applied the dry gain, so this one keeps `out` at 1; any other
      // value would scale the dry and late parts again.
      MixInto(out, frames, 1.0f, 1.0f, earlyTerm);
    }
  }
}
