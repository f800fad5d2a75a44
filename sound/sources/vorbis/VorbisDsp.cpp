#include "sound/sources/vorbis/VorbisDsp.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QUILL_VORBIS_SSE 1
#endif

#include "sound/sources/vorbis/VorbisMdct.h"
#include "sound/sources/vorbis/VorbisTables.h"

namespace SND {
namespace {

constexpr uint32_t kRegionAlign = 16;
constexpr int32_t kUnusedPost = 0x8000;
constexpr float kOutputScale = 0.001953125f; // 1/512
constexpr int32_t kMaxHalfBlock = 2048;
// Frames the hand-out works out per channel before it converts them all at once.
constexpr int32_t kHandOutChunk = 256;
// Type 2 residues interleave up to 8 channels of 2048 values; types 0 and 1 keep one
// class list per channel of the same total size.
constexpr uint32_t kMaxPartitions = 2048 * kVorbisMaxChannels;

uint32_t RoundUp(uint32_t bytes) {
  return (bytes + kRegionAlign - 1) & ~(kRegionAlign - 1);
}

// The spectrum holds fixed-point residue values until the floor turns them into floats.
int32_t GetFixed(const float* buffer, uint32_t i) {
  int32_t v;
  std::memcpy(&v, buffer + i, sizeof v);
  return v;
}
void SetFixed(float* buffer, uint32_t i, int32_t v) {
  std::memcpy(buffer + i, &v, sizeof v);
}
// Wrapping addition: malformed packets may stack values beyond 32 bits.
int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}
void AddFixed(float* buffer, uint32_t i, int32_t v) {
  SetFixed(buffer, i, Wrap(int64_t{GetFixed(buffer, i)} + v));
}

int32_t FloorRange(int32_t multiplier) {
  static constexpr int32_t kRange[4] = {256, 128, 86, 64};
  return kRange[multiplier - 1];
}

int32_t RenderPoint(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t x) {
  const int32_t dy = y1 - y0;
  const int32_t adx = x1 - x0;
  const int32_t ady = dy < 0 ? -dy : dy;
  const int32_t off = ady * (x - x0) / adx;
  return dy < 0 ? y0 - off : y0 + off;
}

// Decodes one channel's floor posts into final Y values (kUnusedPost marks a post that
// draws no line). False when the channel is silent.
bool DecodeFloor(const VorbisCodecSetup& setup, const VorbisFloor& floor, VorbisBitReader& r, int32_t* y) {
  if (r.Read(1) == 0) {
    return false;
  }
  const int32_t range = FloorRange(floor.multiplier);
  const uint32_t bits = VorbisIlog(static_cast<uint32_t>(range - 1));
  y[0] = static_cast<int32_t>(r.Read(bits));
  y[1] = static_cast<int32_t>(r.Read(bits));
  int32_t offset = 2;
  for (int32_t i = 0; i < floor.partitions; ++i) {
    const VorbisFloorClass& cls = floor.classes[floor.partitionClass[i]];
    const uint32_t subBits = cls.subclassBits;
    const uint32_t subMask = (1u << subBits) - 1;
    uint32_t master = 0;
    if (subBits > 0) {
      const int32_t v = VorbisDecodeScalar(setup.codebooks[cls.masterBook], r);
      if (v < 0) {
        return false;
      }
      master = static_cast<uint32_t>(v);
    }
    for (int32_t j = 0; j < cls.dimensions; ++j) {
      const uint8_t book = cls.subclassBooks[master & subMask];
      master >>= subBits;
      int32_t v = 0;
      if (book != kVorbisNoBook) {
        v = VorbisDecodeScalar(setup.codebooks[book], r);
        if (v < 0) {
          return false;
        }
      }
      y[offset + j] = v;
    }
    offset += cls.dimensions;
  }
  if (r.Exhausted()) {
    return false;
  }
  // Amplitude synthesis: each post is coded relative to the line through its neighbours.
  y[0] &= 0x7FFF;
  y[1] &= 0x7FFF;
  for (int32_t i = 2; i < floor.posts; ++i) {
    const int32_t lo = floor.lowNeighbour[i];
    const int32_t hi = floor.highNeighbour[i];
    const int32_t predicted =
        RenderPoint(floor.x[lo], floor.x[hi], y[lo] & 0x7FFF, y[hi] & 0x7FFF, floor.x[i]);
    const int32_t highRoom = range - predicted;
    const int32_t lowRoom = predicted;
    const int32_t room = (highRoom < lowRoom ? highRoom : lowRoom) * 2;
    int32_t v = y[i];
    if (v != 0) {
      if (v >= room) {
        v = highRoom > lowRoom ? v - lowRoom : -1 - (v - highRoom);
      } else {
        v = (v & 1) != 0 ? -((v + 1) >> 1) : v >> 1;
      }
      y[i] = (v + predicted) & 0x7FFF;
      y[lo] &= 0x7FFF;
      y[hi] &= 0x7FFF;
    } else {
      y[i] = predicted | kUnusedPost;
    }
  }
  return true;
}

int32_t ClampFloorIndex(int32_t v) {
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Draws the floor line from (x0, y0) to (x1, y1) over [x0, min(x1, n)) as amplitudes.
// The stepwise walk with its error term puts y at x0 + k to y0 + sign(dy) x floor(k x
// |dy| / adx), so that is what is worked out, with a multiply by the rounded-up 2^32 /
// adx: exact while k x |dy| x adx stays below 2^32, which every line of a block of up
// to 8192 samples meets (k and adx below 2^12, |dy| below 2^8). Then no step waits on
// the one before. Longer lines, which only a malformed floor draws, take the walk.
void DrawLine(float* curve, int32_t n, int32_t x0, int32_t x1, int32_t y0, int32_t y1, const float* table) {
  const int32_t dy = y1 - y0;
  const int32_t adx = x1 - x0;
  int32_t ady = dy < 0 ? -dy : dy;
  const int32_t limit = n < x1 ? n : x1;
  if (adx <= 0) {
    return; // nothing lies in [x0, x1)
  }
  if (adx < 4096 && ady < 256) {
    const uint64_t reciprocal =
        ((uint64_t{1} << 32) + static_cast<uint64_t>(adx) - 1) / static_cast<uint64_t>(adx);
    uint64_t numerator = 0;
    for (int32_t x = x0; x < limit; ++x, numerator += static_cast<uint64_t>(ady)) {
      const auto q = static_cast<int32_t>((numerator * reciprocal) >> 32);
      curve[x] = table[dy < 0 ? y0 - q : y0 + q];
    }
    return;
  }
  const int32_t base = dy / adx;
  const int32_t sy = dy < 0 ? base - 1 : base + 1;
  ady -= (base < 0 ? -base : base) * adx;
  int32_t x = x0;
  int32_t y = y0;
  int32_t err = 0;
  if (x < limit) {
    curve[x] = table[y];
  }
  while (++x < limit) {
    err += ady;
    if (err >= adx) {
      err -= adx;
      y += sy;
    } else {
      y += base;
    }
    curve[x] = table[y];
  }
}

// Turns the first n fixed-point residue values into floats times the floor curve.
void ApplyFloor(const VorbisFloor& floor, const int32_t* y, float* spectrum, int32_t n) {
  const float* table = VorbisFloorTable();
  alignas(16) float curve[kMaxHalfBlock];
  int32_t lx = 0;
  int32_t hx = 0;
  int32_t ly = ClampFloorIndex((y[0] & 0x7FFF) * floor.multiplier);
  for (int32_t j = 1; j < floor.posts; ++j) {
    const int32_t post = floor.xOrder[j];
    if ((y[post] & kUnusedPost) != 0) {
      continue;
    }
    const int32_t hy = ClampFloorIndex(y[post] * floor.multiplier);
    hx = floor.x[post];
    DrawLine(curve, n, lx, hx, ly, hy, table);
    lx = hx;
    ly = hy;
  }
  for (int32_t x = hx; x < n; ++x) {
    curve[x] = table[ly];
  }
  int32_t x = 0;
#if defined(QUILL_VORBIS_SSE)
  for (; x + 4 <= n; x += 4) {
    const __m128i fixed = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spectrum + x));
    _mm_storeu_ps(spectrum + x, _mm_mul_ps(_mm_cvtepi32_ps(fixed), _mm_load_ps(curve + x)));
  }
#endif
  for (; x < n; ++x) {
    spectrum[x] = static_cast<float>(GetFixed(spectrum, static_cast<uint32_t>(x))) * curve[x];
  }
}

// Decodes the codewords of a partition of `length` values; `put(j, payload, take)` places
// the `take` values of one vector from value j on. False when the packet ran out.
template <class Reader, class Put>
bool ForEachVector(const VorbisCodebook& book, Reader& r, uint32_t length, Put&& put) {
  const uint32_t dimensions = static_cast<uint32_t>(book.dimensions);
  for (uint32_t j = 0; j < length;) {
    const int32_t leaf = VorbisDecodeEntryFrom(book, r);
    if (leaf < 0) {
      return false;
    }
    const uint32_t take = length - j < dimensions ? length - j : dimensions;
    put(j, static_cast<uint32_t>(leaf), take);
    j += take;
  }
  return true;
}

// DecodePartition for a book whose values at the residue point are listed: each leaf
// payload packs the indexes of its vector's values, `bits` apiece. The common case,
// so the codeword decode is inline and each value goes straight to its place.
template <class Reader>
bool DecodeListedValues(const VorbisCodebook& book, const int32_t* listed, Reader& r, uint32_t type,
                        float* const* vectors, uint32_t channels, uint32_t offset, uint32_t length) {
  const uint32_t bits = static_cast<uint32_t>(
      book.decodeKind == VorbisDecodeKind::PackedValues ? book.valueBits : book.offsetBits);
  const uint32_t mask = bits == 0 ? 0 : (1u << bits) - 1;
  if (type != 2) {
    float* vector = vectors[0] + offset;
    return ForEachVector(book, r, length, [&](uint32_t j, uint32_t payload, uint32_t take) {
      for (uint32_t d = 0; d < take; ++d, payload >>= bits) {
        AddFixed(vector, j + d, listed[payload & mask]);
      }
    });
  }
  if (channels == 2) {
    // Value k of the interleaved vector belongs to channel k & 1, in place k >> 1.
    float* const first = vectors[0];
    float* const second = vectors[1];
    return ForEachVector(book, r, length, [&](uint32_t j, uint32_t payload, uint32_t take) {
      uint32_t d = 0;
      if (((offset + j) & 1) == 0) {
        // From an even place on, the values go to the channels in turns.
        for (uint32_t place = (offset + j) >> 1; d + 2 <= take; d += 2, ++place) {
          AddFixed(first, place, listed[payload & mask]);
          payload >>= bits;
          AddFixed(second, place, listed[payload & mask]);
          payload >>= bits;
        }
      }
      for (; d < take; ++d, payload >>= bits) {
        const uint32_t at = offset + j + d;
        AddFixed(at & 1 ? second : first, at >> 1, listed[payload & mask]);
      }
    });
  }
  uint32_t channel = offset % channels;
  uint32_t place = offset / channels;
  return ForEachVector(book, r, length, [&](uint32_t, uint32_t payload, uint32_t take) {
    for (uint32_t d = 0; d < take; ++d, payload >>= bits) {
      AddFixed(vectors[channel], place, listed[payload & mask]);
      if (++channel == channels) {
        channel = 0;
        ++place;
      }
    }
  });
}

// The values are stored through byte copies, which the compiler must assume may reach
// any object: the book, the reader and the channel pointers are copied in, so that they
// stay in registers rather than being read again after every value.
bool DecodeListedPartition(const VorbisCodebook& book, const int32_t* listed, VorbisBitReader& r,
                           uint32_t type, float* const* vectors, uint32_t channels, uint32_t offset,
                           uint32_t length) {
  const VorbisCodebook localBook = book;
  VorbisBitReader reader = r;
  float* localVectors[kVorbisMaxChannels];
  const uint32_t count = type == 2 ? channels : 1;
  for (uint32_t c = 0; c < count && c < kVorbisMaxChannels; ++c) {
    localVectors[c] = vectors[c];
  }
  // The partition holds one codeword per vector, each at most the book's longest length,
  // and the buffered reader loads up to 16 bytes ahead of where it is. Bounding by the
  // book rather than by 32 bits a value keeps all but the packet's last few partitions
  // on the buffered path.
  const uint32_t dimensions = static_cast<uint32_t>(book.dimensions);
  const uint64_t codewords = (uint64_t{length} + dimensions - 1) / dimensions;
  const uint64_t mostBytes = (codewords * static_cast<uint32_t>(book.longestLength) + 7) / 8;
  if (reader.bytesLeft >= 0 && static_cast<uint64_t>(reader.bytesLeft) >= mostBytes + 24) {
    VorbisBufferedBits bits(reader);
    const bool decoded =
        DecodeListedValues(localBook, listed, bits, type, localVectors, channels, offset, length);
    bits.HandBack(reader);
    r = reader;
    return decoded;
  }
  const bool decoded =
      DecodeListedValues(localBook, listed, reader, type, localVectors, channels, offset, length);
  r = reader;
  return decoded;
}

// Adds one partition of `length` values starting at `offset` of the (possibly
// interleaved) residue vector. False when the packet ran out.
bool DecodePartition(const VorbisCodebook& book, VorbisBitReader& r, uint32_t type, float* const* vectors,
                     uint32_t channels, uint32_t offset, uint32_t length) {
  int32_t values[kVorbisMaxDimensions];
  const VorbisVectorScale scale = VorbisVectorScaleOf(book, kVorbisResiduePoint);
  const uint32_t dimensions = static_cast<uint32_t>(book.dimensions);
  if (scale.values != nullptr && book.decodeKind != VorbisDecodeKind::EntryNumber) {
    return DecodeListedPartition(book, scale.values, r, type, vectors, channels, offset, length);
  }
  if (type != 2) {
    float* vector = vectors[0] + offset;
    for (uint32_t j = 0; j < length;) {
      if (!VorbisDecodeScaledVector(book, scale, r, values)) {
        return false;
      }
      const uint32_t take = length - j < dimensions ? length - j : dimensions;
      for (uint32_t d = 0; d < take; ++d) {
        AddFixed(vector, j + d, values[d]);
      }
      j += take;
    }
    return true;
  }
  // Interleaved: value k of the vector belongs to channel k % channels, in place k / channels.
  uint32_t channel = offset % channels;
  uint32_t place = offset / channels;
  for (uint32_t j = 0; j < length;) {
    if (!VorbisDecodeScaledVector(book, scale, r, values)) {
      return false;
    }
    const uint32_t take = length - j < dimensions ? length - j : dimensions;
    for (uint32_t d = 0; d < take; ++d) {
      AddFixed(vectors[channel], place, values[d]);
      if (++channel == channels) {
        channel = 0;
        ++place;
      }
    }
    j += take;
  }
  return true;
}

// Decodes the residue into the vectors, and raises `written` to one past the last value
// of a vector a partition may have written: every value from there on stays 0.
void DecodeResidue(const VorbisCodecSetup& setup, const VorbisResidue& residue, VorbisBitReader& r,
                   float* const* vectors, int32_t& written, const bool* silent, int32_t channels, uint32_t n) {
  const bool interleaved = residue.type == 2;
  if (interleaved) {
    bool any = false;
    for (int32_t c = 0; c < channels; ++c) {
      any = any || !silent[c];
    }
    if (!any) {
      return;
    }
  }
  const uint32_t limit = interleaved ? n * static_cast<uint32_t>(channels) : n;
  const uint32_t begin = residue.begin < limit ? residue.begin : limit;
  const uint32_t end = residue.end < limit ? residue.end : limit;
  if (end <= begin) {
    return;
  }
  const uint32_t size = residue.partitionSize;
  const uint32_t partitions = (end - begin) / size;
  const int32_t vectorCount = interleaved ? 1 : channels;
  if (partitions == 0 || partitions * static_cast<uint32_t>(vectorCount) > kMaxPartitions) {
    return;
  }
  const VorbisCodebook& classBook = setup.codebooks[residue.classBook];
  const uint32_t perWord = static_cast<uint32_t>(classBook.dimensions);
  const uint32_t classCount = residue.classifications;
  uint8_t classes[kMaxPartitions];
  // A packet that runs out leaves the partitions before it decoded: all of each vector
  // counts as written.
  const auto writtenToTheEnd = [&] { written = static_cast<int32_t>(n); };

  for (uint32_t stage = 0; stage < residue.stages; ++stage) {
    for (uint32_t i = 0; i < partitions;) {
      if (stage == 0) {
        for (int32_t v = 0; v < vectorCount; ++v) {
          if (!interleaved && silent[v]) {
            continue;
          }
          const int32_t word = VorbisDecodeScalar(classBook, r);
          if (word < 0) {
            writtenToTheEnd();
            return;
          }
          uint32_t rest = static_cast<uint32_t>(word);
          for (uint32_t k = perWord; k-- > 0;) {
            if (i + k < partitions) {
              classes[static_cast<uint32_t>(v) * partitions + i + k] =
                  static_cast<uint8_t>(rest % classCount);
            }
            rest /= classCount;
          }
        }
      }
      for (uint32_t k = 0; k < perWord && i < partitions; ++k, ++i) {
        for (int32_t v = 0; v < vectorCount; ++v) {
          if (!interleaved && silent[v]) {
            continue;
          }
          const uint8_t cls = classes[static_cast<uint32_t>(v) * partitions + i];
          if ((residue.cascade[cls] & (1u << stage)) == 0) {
            continue;
          }
          const uint8_t book = residue.books[cls * 8u + stage];
          if (book == kVorbisNoBook) {
            continue;
          }
          float* const* target = interleaved ? vectors : vectors + v;
          if (!DecodePartition(setup.codebooks[book], r, residue.type, target,
                               static_cast<uint32_t>(channels), begin + i * size, size)) {
            writtenToTheEnd();
            return;
          }
        }
      }
    }
  }
  if (residue.stages == 0) {
    return; // no class decodes a stage, and the classes were never read
  }
  // The last partition of a class that some stage decodes. Value k of the interleaved
  // vector is channel k % channels's value k / channels.
  const uint32_t spread = interleaved ? static_cast<uint32_t>(channels) : 1;
  for (int32_t v = 0; v < vectorCount; ++v) {
    if (!interleaved && silent[v]) {
      continue;
    }
    uint32_t i = partitions;
    while (i > 0 && residue.cascade[classes[static_cast<uint32_t>(v) * partitions + i - 1]] == 0) {
      --i;
    }
    if (i > 0) {
      written = std::max(written, static_cast<int32_t>((begin + i * size + spread - 1) / spread));
    }
  }
}

// Square-polar decoupling, without branches: the sign tests pick operands instead of
// paths, in the wrapping arithmetic of the fixed-point values.
void UndoCoupling(float* magnitude, float* angle, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = GetFixed(magnitude, static_cast<uint32_t>(i));
    const int32_t a = GetFixed(angle, static_cast<uint32_t>(i));
    const uint32_t um = static_cast<uint32_t>(m);
    const uint32_t ua = static_cast<uint32_t>(a);
    const uint32_t step = m > 0 ? ua : 0u - ua;
    const uint32_t newM = a > 0 ? um : um + step;
    const uint32_t newA = a > 0 ? um - step : um;
    SetFixed(magnitude, static_cast<uint32_t>(i), static_cast<int32_t>(newM));
    SetFixed(angle, static_cast<uint32_t>(i), static_cast<int32_t>(newA));
  }
}

void DecodeMapping(VorbisDsp& dsp, const VorbisMapping& mapping, int32_t blockSize) {
  const VorbisCodecSetup& setup = *dsp.setup;
  const int32_t channels = dsp.channels;
  const int32_t n = blockSize / 2;
  int32_t posts[kVorbisMaxChannels][kVorbisMaxFloorPosts];
  // A channel without a floor stays silent even when its coupling partner has its
  // residue decoded: `silent` only decides whose residue is read.
  bool floorUsed[kVorbisMaxChannels];
  bool silent[kVorbisMaxChannels];
  // One past the last value any channel's residue may write: the floor need not be
  // drawn past it, since every value from there on is 0 in every channel, through the
  // coupling too, and 0 times any amplitude is the +0.0 a fixed-point 0 already is.
  // Quiet and simple sounds leave most of the spectrum so.
  int32_t written = 0;
  for (int32_t c = 0; c < channels; ++c) {
    const uint32_t submap = mapping.channelMux != nullptr ? mapping.channelMux[c] : 0;
    const VorbisFloor& floor = setup.floors[mapping.submaps[submap].floor];
    floorUsed[c] = DecodeFloor(setup, floor, dsp.reader, posts[c]);
    silent[c] = !floorUsed[c];
    std::memset(dsp.spectrum[c], 0, static_cast<size_t>(n) * sizeof(float));
  }
  for (int32_t s = 0; s < mapping.couplingSteps; ++s) {
    const VorbisCouplingStep& step = mapping.coupling[s];
    if (!silent[step.magnitude] || !silent[step.angle]) {
      silent[step.magnitude] = silent[step.angle] = false;
    }
  }
  for (int32_t s = 0; s < mapping.submapCount; ++s) {
    float* vectors[kVorbisMaxChannels];
    bool vectorSilent[kVorbisMaxChannels];
    int32_t count = 0;
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t submap = mapping.channelMux != nullptr ? mapping.channelMux[c] : 0;
      if (submap == s) {
        vectors[count] = dsp.spectrum[c];
        vectorSilent[count] = silent[c];
        ++count;
      }
    }
    if (count > 0) {
      DecodeResidue(setup, setup.residues[mapping.submaps[s].residue], dsp.reader, vectors, written,
                    vectorSilent, count, static_cast<uint32_t>(n));
    }
  }
  for (int32_t s = mapping.couplingSteps; s-- > 0;) {
    const VorbisCouplingStep& step = mapping.coupling[s];
    UndoCoupling(dsp.spectrum[step.magnitude], dsp.spectrum[step.angle], n);
  }
  for (int32_t c = 0; c < channels; ++c) {
    if (!floorUsed[c]) {
      std::memset(dsp.spectrum[c], 0, static_cast<size_t>(n) * sizeof(float));
      continue;
    }
    const uint32_t submap = mapping.channelMux != nullptr ? mapping.channelMux[c] : 0;
    ApplyFloor(setup.floors[mapping.submaps[submap].floor], posts[c], dsp.spectrum[c], written);
    VorbisInverseTransform(dsp.spectrum[c], n);
  }
}

int16_t ToSample(float v) {
  const float s = v * kOutputScale;
  if (s != s) {
    return 0;
  }
  if (s >= 32767.0f) {
    return 32767;
  }
  if (s <= -32768.0f) {
    return -32768;
  }
  return static_cast<int16_t>(static_cast<int32_t>(s));
}

// Scales, truncates and clamps `frames` frames of per-channel values into interleaved
// samples, exactly as ToSample does one at a time.
void ToSamples(const float (*values)[kHandOutChunk], int32_t channels, int32_t frames, int16_t* out) {
  int32_t f = 0;
#if defined(QUILL_VORBIS_SSE)
  const __m128 scale = _mm_set1_ps(kOutputScale);
  const __m128 low = _mm_set1_ps(-32768.0f);
  const __m128 high = _mm_set1_ps(32767.0f);
  // Four values to 32-bit samples; max and min give the clamp's second operand for a
  // NaN, which the ordered-compare mask then turns into 0.
  auto convert = [&](__m128 v) {
    const __m128 scaled = _mm_mul_ps(v, scale);
    const __m128 ordered = _mm_cmpord_ps(scaled, scaled);
    const __m128 clamped = _mm_min_ps(_mm_max_ps(scaled, low), high);
    return _mm_and_si128(_mm_cvttps_epi32(clamped), _mm_castps_si128(ordered));
  };
  if (channels == 1) {
    for (; f + 8 <= frames; f += 8) {
      const __m128i a = convert(_mm_loadu_ps(values[0] + f));
      const __m128i b = convert(_mm_loadu_ps(values[0] + f + 4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + f), _mm_packs_epi32(a, b));
    }
  } else if (channels == 2) {
    for (; f + 4 <= frames; f += 4) {
      const __m128 left = _mm_loadu_ps(values[0] + f);
      const __m128 right = _mm_loadu_ps(values[1] + f);
      const __m128i a = convert(_mm_unpacklo_ps(left, right));
      const __m128i b = convert(_mm_unpackhi_ps(left, right));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * f), _mm_packs_epi32(a, b));
    }
  }
#endif
  for (; f < frames; ++f) {
    for (int32_t ch = 0; ch < channels; ++ch) {
      out[f * channels + ch] = ToSample(values[ch][f]);
    }
  }
}

} // namespace

uint32_t VorbisDspBufferSize(int32_t channels, int32_t longBlock) {
  if (channels < 1 || channels > kVorbisMaxChannels || longBlock < 256 || longBlock > 4096) {
    return 0;
  }
  const uint32_t perChannel = RoundUp(static_cast<uint32_t>(longBlock / 2) * sizeof(float)) +
                              RoundUp(static_cast<uint32_t>(longBlock / 4) * sizeof(float));
  return perChannel * static_cast<uint32_t>(channels);
}

bool VorbisDspInit(VorbisDsp& dsp, const VorbisCodecSetup& setup, int32_t channels, void* memory,
                   uint32_t size) {
  const uint32_t needed = VorbisDspBufferSize(channels, setup.longBlock);
  if (needed == 0 || memory == nullptr || size < needed || channels != setup.channels) {
    return false;
  }
  dsp = VorbisDsp{};
  std::memset(memory, 0, needed);
  auto* cursor = static_cast<uint8_t*>(memory);
  for (int32_t c = 0; c < channels; ++c) {
    dsp.spectrum[c] = reinterpret_cast<float*>(cursor);
    cursor += RoundUp(static_cast<uint32_t>(setup.longBlock / 2) * sizeof(float));
    dsp.overlap[c] = reinterpret_cast<float*>(cursor);
    cursor += RoundUp(static_cast<uint32_t>(setup.longBlock / 4) * sizeof(float));
  }
  dsp.channels = channels;
  dsp.setup = &setup;
  return true;
}

void VorbisDspReset(VorbisDsp& dsp, uint32_t skip, uint16_t drop) {
  dsp.start = -1;
  dsp.end = -1;
  dsp.framesToSkip = skip;
  dsp.framesToDrop = drop;
}

bool VorbisSynthesizePacket(VorbisDsp& dsp, const uint8_t* packet, uint32_t size, bool lastPacket) {
  const VorbisCodecSetup& setup = *dsp.setup;
  dsp.reader.Init(packet, static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size));
  const uint32_t modeNumber = dsp.reader.Read(1);
  if (dsp.reader.Exhausted() || modeNumber >= static_cast<uint32_t>(setup.modeCount)) {
    return false;
  }
  const VorbisMode& mode = setup.modes[modeNumber];
  dsp.previousFlag = dsp.currentFlag;
  dsp.currentFlag = mode.blockFlag;
  const int32_t previous = dsp.previousFlag != 0 ? setup.longBlock : setup.shortBlock;
  const int32_t current = dsp.currentFlag != 0 ? setup.longBlock : setup.shortBlock;
  for (int32_t c = 0; c < dsp.channels; ++c) {
    std::memcpy(dsp.overlap[c], dsp.spectrum[c], static_cast<size_t>(previous / 4) * sizeof(float));
  }

  const int32_t halfLong = setup.longBlock / 2;
  bool synthesise = true;
  if (dsp.start < 0) {
    dsp.start = dsp.end = 0;
    synthesise = dsp.framesToSkip < static_cast<uint32_t>(halfLong);
  } else {
    dsp.start = 0;
    dsp.end = previous / 4 + current / 4;
    if (dsp.framesToSkip <= static_cast<uint32_t>(dsp.end)) {
      dsp.start = static_cast<int32_t>(dsp.framesToSkip);
      dsp.framesToSkip = 0;
    } else {
      dsp.start = dsp.end;
      dsp.framesToSkip -= static_cast<uint32_t>(dsp.end);
      synthesise = dsp.framesToSkip < static_cast<uint32_t>(halfLong);
    }
    if (lastPacket) {
      dsp.end -= dsp.framesToDrop;
      if (dsp.end < dsp.start) {
        dsp.end = dsp.start;
      }
    }
  }
  if (synthesise) {
    DecodeMapping(dsp, setup.mappings[mode.mapping], current);
  }
  return true;
}

uint32_t VorbisHandOut(VorbisDsp& dsp, int16_t* out, uint32_t frames) {
  const int32_t pending = VorbisPendingFrames(dsp);
  // Compared unsigned: a request above 2^31 frames must not read as a negative count.
  const int32_t count = frames < static_cast<uint32_t>(pending) ? static_cast<int32_t>(frames) : pending;
  if (count <= 0) {
    return 0;
  }
  const VorbisCodecSetup& setup = *dsp.setup;
  const int32_t p = dsp.previousFlag != 0 ? setup.longBlock : setup.shortBlock;
  const int32_t c = dsp.currentFlag != 0 ? setup.longBlock : setup.shortBlock;
  const int32_t w = (p < c ? p : c) / 2; // the overlap's length
  const float* window = VorbisWindow(w);
  // Frame m of the packet lies in one of four stretches: the previous block alone,
  // the first and second halves of the overlap (where each block's kept values fold
  // back on themselves), and the current block alone.
  const int32_t middle = p / 4;
  const int32_t slopeFrom = middle - w / 2;
  const int32_t slopeTo = middle + w / 2;
  const int32_t first = dsp.start;
  const int32_t last = dsp.start + count;
  const int32_t channels = dsp.channels;
  const int32_t curRising = c / 2 - middle;      // current block's index at m: m + this
  const int32_t curFalling = c / 2 + middle - 1; // current block's index at m: this - m
  float values[kVorbisMaxChannels][kHandOutChunk];
  for (int32_t from = first; from < last; from += kHandOutChunk) {
    const int32_t to = from + kHandOutChunk < last ? from + kHandOutChunk : last;
    const auto inside = [&](int32_t v) { return v < from ? from : (v > to ? to : v); };
    const int32_t a = inside(slopeFrom);
    const int32_t b = inside(middle);
    const int32_t d = inside(slopeTo);
    for (int32_t ch = 0; ch < channels; ++ch) {
      const float* kept = dsp.overlap[ch];
      const float* block = dsp.spectrum[ch];
      float* v = values[ch];
      int32_t m = from;
      for (; m < a; ++m) {
        v[m - from] = -kept[middle - 1 - m];
      }
      for (; m < b; ++m) {
        const int32_t i = m - slopeFrom;
        v[m - from] = -kept[middle - 1 - m] * window[w - 1 - i] + block[m + curRising] * window[i];
      }
      for (; m < d; ++m) {
        const int32_t i = m - slopeFrom;
        v[m - from] = -kept[m - middle] * window[w - 1 - i] + -block[curFalling - m] * window[i];
      }
      for (; m < to; ++m) {
        v[m - from] = -block[curFalling - m];
      }
    }
    ToSamples(values, channels, to - from, out + static_cast<std::ptrdiff_t>(from - first) * channels);
  }
  dsp.start += count;
  return static_cast<uint32_t>(count);
}

} // namespace SND
