#include "sound/pipeline/CSndSpeakerPan.h"

#include "sound/core/math/SndMath.h"
#include "sound/pipeline/SndAudioFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

float CSndSpeakerPan::s_table[CSndSpeakerPan::kTableSize];

namespace {

// A negated zero (a source exactly on a speaker axis) would read as a negative
// mantissa in the fast logarithm; every amplitude at or below zero is silence.
float ToDb(float amplitude) {
  return 20.0f * SndMath::FastLog10(amplitude > 0.0f ? amplitude : 0.0f);
}

// The pan laws subtract shares that should meet at exactly 0 at the ends of their
// range (1 - (2/3 + 1/3) at full left); rounding can leave them a hair below, and the
// square root of that would put a NaN into the mix.
float SafeSqrt(float x) {
  return x > 0.0f ? std::sqrt(x) : 0.0f;
}

// Input channel taking the k-th arc, from the most counter-clockwise arc on.
constexpr uint32_t kArcOrder[6][5] = {
    {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 2, 1, 0, 0}, {2, 0, 1, 3, 0}, {3, 0, 2, 1, 4},
};

void SpreadEqually(SndSpeakerVolumes* out, uint32_t channels) {
  if (channels <= 1) {
    return;
  }
  const float split = 10.0f * SndMath::FastLog10(1.0f / static_cast<float>(channels));
  for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
    out[0].v[s] += split;
  }
  for (uint32_t c = 1; c < channels; ++c) {
    out[c] = out[0];
  }
}

// A share of 0 to 1; one that is no number takes `otherwise`.
float Share(float value, float otherwise) {
  return std::isnan(value) ? otherwise : std::clamp(value, 0.0f, 1.0f);
}

void MultiplyGains(SndSpeakerVolumes* records, uint32_t count, const float gains[6]) {
  for (uint32_t c = 0; c < count; ++c) {
    for (uint32_t s = 0; s < SndSpeaker::Count; ++s) {
      records[c].v[s] *= gains[s];
    }
  }
}

} // namespace

void CSndSpeakerPan::Init() {
  for (uint32_t i = 0; i < kTableSize; ++i) {
    const double s = std::sin(static_cast<double>(i) * static_cast<double>(0.012271847f));
    s_table[i] = static_cast<float>(s * s);
  }
}

uint32_t CSndSpeakerPan::TableIndex(float position) {
  // Rounding toward zero would give the unit around 0 twice the width of every other
  // unit and break the identity of p and p + 512; rounding down after adding a half
  // keeps every unit one wide all around the circle (-3 lands on 509).
  return static_cast<uint32_t>(static_cast<int32_t>(std::floor(position + 0.5f))) & 511u;
}

void CSndSpeakerPan::PanPointSource(float x, float z, float centre, SndSpeakerVolumes* out) {
  using namespace SndSpeaker;
  float* v = out->v;
  v[Lfe] = 0.0f;
  v[6] = 0.0f;
  v[7] = 0.0f;
  // The length in double: the square of a coordinate past about 1.8e19 is past the
  // largest float, and the direction of a far source would read as none (silence).
  const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(z) * z);
  if (r == 0.0) {
    v[Centre] = kSndSilentDb;
    v[FrontLeft] = v[FrontRight] = v[RearLeft] = v[RearRight] = -6.0f;
    return;
  }
  const auto nx = static_cast<float>(x / r);
  const auto nz = static_cast<float>(z / r);
  v[Centre] = kSndSilentDb;
  if (x > 0.0f && z > 0.0f) {
    if (centre > 0.0f) {
      const float t = 2.0f * nx * nx - 1.0f;
      v[Centre] = ToDb(SafeSqrt(centre) * SafeSqrt(1.0f - t * t));
      if (x > z) {
        v[FrontLeft] = ToDb(SafeSqrt(1.0f - centre) * nz);
        v[FrontRight] = ToDb(SafeSqrt((1.0f - centre) * nx * nx + centre * t * t));
      } else {
        v[FrontLeft] = ToDb(SafeSqrt((1.0f - centre) * nz * nz + centre * t * t));
        v[FrontRight] = ToDb(SafeSqrt(1.0f - centre) * nx);
      }
    } else {
      v[FrontLeft] = ToDb(nz);
      v[FrontRight] = ToDb(nx);
    }
    v[RearLeft] = v[RearRight] = kSndSilentDb;
  } else if (x > 0.0f) {
    v[FrontLeft] = v[RearLeft] = kSndSilentDb;
    v[FrontRight] = ToDb(nx);
    v[RearRight] = ToDb(-nz);
  } else if (z > 0.0f) {
    v[FrontRight] = v[RearRight] = kSndSilentDb;
    v[FrontLeft] = ToDb(nz);
    v[RearLeft] = ToDb(-nx);
  } else {
    v[FrontLeft] = v[FrontRight] = kSndSilentDb;
    v[RearLeft] = ToDb(-nx);
    v[RearRight] = ToDb(-nz);
  }
}

void CSndSpeakerPan::GetSpeakerVolumes3D(float x, float z, float centre, float spread, SndSpeakerVolumes* out,
                                         uint32_t channels) {
  using namespace SndSpeaker;
  if (channels == 0) {
    return;
  }
  // A spread outside 0 to 100 percent (a negative one, or one so wide that the number
  // of samples per arc cannot be counted) is held to that range; one that is not a
  // number is no spread.
  spread = spread > 0.0f ? std::min(spread, 100.0f) : 0.0f;
  // A position that is not a number has no direction: it is panned as a source at the
  // listener rather than turned into a table index.
  if (std::isnan(x) || std::isnan(z)) {
    x = 0.0f;
    z = 0.0f;
  }
  // The arc order is known for up to five channels only; more (a layout no voice
  // should reach) share the point-source record equally rather than read past it.
  if (spread == 0.0f || (x == 0.0f && z == 0.0f) || channels > 5) {
    PanPointSource(x, z, centre, &out[0]);
    SpreadEqually(out, channels);
    return;
  }

  float azimuth;
  if (x == 0.0f) {
    azimuth = z >= 0.0f ? 1.5707964f : 4.712389f;
  } else {
    azimuth = std::atan2(z, x);
    if (azimuth < 0.0f) {
      azimuth += 6.2831855f;
    }
  }

  const float n = static_cast<float>(channels);
  const float width = spread * kSpreadToUnits / n;
  float firstCentre = azimuth * kRadiansToUnits + static_cast<float>(channels / 2) * width;
  if (channels % 2 == 0) {
    firstCentre -= width * 0.5f;
  }
  const uint32_t samples = static_cast<uint32_t>(std::ceil(width * 0.0078125f)) + 1;
  const float step = width / static_cast<float>(samples);
  const float norm = 1.0f / (static_cast<float>(samples) * n);
  if (samples % 2 == 0) {
    firstCentre -= step * 0.5f;
  }

  for (uint32_t arc = 0; arc < channels; ++arc) {
    SndSpeakerVolumes& rec = out[kArcOrder[channels][arc]];
    rec.Zero();
    float* v = rec.v;
    const float arcCentre = firstCentre - static_cast<float>(arc) * width;
    float p = arcCentre + step * static_cast<float>(samples / 2);
    for (uint32_t k = 0; k < samples; ++k, p -= step) {
      const uint32_t idx = TableIndex(p);
      if (idx >= 384) {
        const float g1 = s_table[idx - 256];
        v[RearRight] += g1;
        v[FrontRight] += 1.0f - g1;
      } else if (idx >= 256) {
        const float g1 = s_table[idx - 256];
        v[RearRight] += g1;
        v[RearLeft] += 1.0f - g1;
      } else if (idx >= 128) {
        const float g1 = s_table[idx];
        v[FrontLeft] += g1;
        v[RearLeft] += 1.0f - g1;
      } else if (centre > 0.0f) {
        const float g1 = s_table[idx];
        const float g2 = s_table[2 * idx];
        v[Centre] += g2 * centre;
        if (idx < 64) {
          v[FrontRight] += (1.0f - centre) * (1.0f - g1) + (1.0f - g2) * centre;
          v[FrontLeft] += (1.0f - centre) * g1;
        } else {
          v[FrontRight] += (1.0f - centre) * (1.0f - g1);
          v[FrontLeft] += (1.0f - centre) * g1 + (1.0f - g2) * centre;
        }
      } else {
        const float g1 = s_table[idx];
        v[FrontRight] += 1.0f - g1;
        v[FrontLeft] += g1;
      }
    }
    for (float& f : rec.v) {
      f = std::sqrt(norm * f);
    }
    for (uint32_t s = 0; s < Count; ++s) {
      v[s] = ToDb(v[s]);
    }
  }
}

void CSndSpeakerPan::GetSpeakerVolumes2D(float panX, float panY, float centre, bool panning,
                                         uint32_t channelMask, SndSpeakerVolumes* out) {
  using namespace SndSpeaker;
  // A pan past either end (from a bank, or a game parameter's curve) is heard at that
  // end, and a centre share past the whole front is the whole front: the pan laws' shares
  // add up to the voice's power only within their range, and past it a side or the
  // centre took more than the whole (a centre of 655 times the front, 25 dB up).
  panX = Share(panX, 0.5f);
  panY = Share(panY, 0.5f);
  centre = Share(centre, 0.0f);
  float gains[6];
  switch (channelMask & ~0x8u) {
  case 0x4:
    GetPanGains(panX, panY, centre, out[0].v);
    break;
  case 0x3:
    out[0].Zero();
    out[1].Zero();
    out[0].v[FrontLeft] = 1.0f;
    out[1].v[FrontRight] = 1.0f;
    if (panning) {
      out[0].v[RearLeft] = 1.0f;
      out[1].v[RearRight] = 1.0f;
      GetPanGains(panX, panY, 0.0f, gains);
      MultiplyGains(out, 2, gains);
    }
    break;
  case 0x7:
    for (uint32_t c = 0; c < 3; ++c) {
      out[c].Zero();
    }
    out[0].v[FrontLeft] = 1.0f;
    out[1].v[FrontRight] = 1.0f;
    out[2].v[Centre] = 1.0f;
    if (panning) {
      out[0].v[RearLeft] = 1.0f;
      out[1].v[RearRight] = 1.0f;
      out[2].v[RearLeft] = 0.5f;
      out[2].v[RearRight] = 0.5f;
      GetPanGainsWithCentre(panX, panY, gains);
      MultiplyGains(out, 3, gains);
    }
    break;
  case 0x33:
    for (uint32_t c = 0; c < 4; ++c) {
      out[c].Zero();
    }
    out[0].v[FrontLeft] = 1.0f;
    out[1].v[FrontRight] = 1.0f;
    out[2].v[RearLeft] = 1.0f;
    out[3].v[RearRight] = 1.0f;
    if (panning) {
      GetPanGains(panX, panY, 0.0f, gains);
      MultiplyGains(out, 4, gains);
    }
    break;
  case 0x37:
    for (uint32_t c = 0; c < 5; ++c) {
      out[c].Zero();
    }
    out[0].v[FrontLeft] = 1.0f;
    out[1].v[FrontRight] = 1.0f;
    out[2].v[Centre] = 1.0f;
    out[3].v[RearLeft] = 1.0f;
    out[4].v[RearRight] = 1.0f;
    if (panning) {
      GetPanGainsWithCentre(panX, panY, gains);
      MultiplyGains(out, 5, gains);
    }
    break;
  default: {
    // Media may name other speakers for their channels (a mono file on the front left, a
    // 5.1 file with side speakers for its rears). Left out, such a voice had no gain on
    // any speaker and was never heard: its channels take the places of the layout of
    // their count, in their order.
    static constexpr uint32_t kLayoutOfCount[6] = {0,
                                                   kSndMaskMono,
                                                   kSndMaskStereo,
                                                   kSndMaskStereo | kSndSpeakerCentre,
                                                   kSndMaskQuad,
                                                   kSndMaskQuad | kSndSpeakerCentre};
    const uint32_t mains = SndChannelCount(channelMask & ~kSndSpeakerLfe);
    if (mains >= 1 && mains <= 5) {
      GetSpeakerVolumes2D(panX, panY, centre, panning, kLayoutOfCount[mains] | (channelMask & kSndSpeakerLfe),
                          out);
    }
    break;
  }
  }
}

void CSndSpeakerPan::GetPanGains(float x, float y, float c, float out[6]) {
  using namespace SndSpeaker;
  const float a = (1.0f - x) * y;
  const float b = x * y;
  out[Lfe] = 0.0f;
  if (c > 0.0f && x >= 0.5f) {
    out[FrontLeft] = SafeSqrt((1.0f - c) * a);
    out[FrontRight] = SafeSqrt((x - 0.5f) * 2.0f * y * c + (1.0f - c) * b);
    out[Centre] = SafeSqrt(2.0f * a * c);
  } else if (c > 0.0f) {
    out[FrontLeft] = SafeSqrt((1.0f - 2.0f * x) * y * c + (1.0f - c) * a);
    out[FrontRight] = SafeSqrt((1.0f - c) * b);
    out[Centre] = SafeSqrt(2.0f * b * c);
  } else {
    out[FrontLeft] = SafeSqrt(a);
    out[FrontRight] = SafeSqrt(b);
    out[Centre] = 0.0f;
  }
  out[RearLeft] = SafeSqrt((1.0f - x) * (1.0f - y));
  out[RearRight] = SafeSqrt(x * (1.0f - y));
}

void CSndSpeakerPan::GetPanGainsWithCentre(float x, float y, float out[6]) {
  using namespace SndSpeaker;
  const float f = (2.0f - 2.0f * x) * 0.33333334f;
  const float r = y >= 0.5f ? 0.8f * (1.0f - y) : 1.0f - 1.2f * y;
  const float q = 1.0f - r;
  out[Lfe] = 0.0f;
  out[Centre] = SafeSqrt(q * 0.33333334f);
  out[FrontLeft] = SafeSqrt(q * f);
  out[FrontRight] = SafeSqrt(q * (1.0f - (f + 0.33333334f)));
  out[RearLeft] = SafeSqrt((1.0f - x) * r);
  out[RearRight] = SafeSqrt(x * r);
}
