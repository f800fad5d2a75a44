/*
 * Holds effect parameters in structs whose defaults make a usable starting block, and serialises
 * them with Write. Fields go out one at a time because a copy of the struct would carry the
 * compiler's padding. Write's order is therefore the layout, whatever the order of the members,
 * and each call returns a new vector.
 */
#pragma once
// Parameter blocks of the built-in effects, laid out byte for byte as a bank carries them,
// for fixtures and fuzz seeds.

#include <cstdint>
#include <vector>

#include "platform/system/ByteWriter.h"

namespace quill::tools {

// Writes 18 bytes: four floats and two flag bytes.
struct DelayBlock {
  float delayTime = 0.5f, feedbackPct = 0.0f, wetDryPct = 50.0f, outputDb = 0.0f;
  uint8_t feedbackEnabled = 0, processLfe = 1;
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(delayTime).F32(feedbackPct).F32(wetDryPct).F32(outputDb).U8(feedbackEnabled).U8(processLfe);
    return w.Take();
  }
};

// Writes 22 bytes: five floats and two flag bytes.
struct LimiterBlock {
  float thresholdDb = -12.0f, ratio = 10.0f, lookAhead = 0.01f, release = 0.2f, outputDb = 0.0f;
  uint8_t processLfe = 1, link = 1;
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(thresholdDb).F32(ratio).F32(lookAhead).F32(release).F32(outputDb).U8(processLfe).U8(link);
    return w.Take();
  }
};

// Takes 17 bytes in the block, so the second band starts at offset 17 and its fields are
// unaligned.
struct EQBandBlock {
  uint32_t type = 6;
  float gainDb = 0.0f, frequency = 1000.0f, q = 1.0f;
  uint8_t on = 0;
};

// Writes 56 bytes: three bands of 17, the output level and a flag.
struct EQBlock {
  EQBandBlock bands[3];
  float outputDb = 0.0f;
  uint8_t processLfe = 1;
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    for (const EQBandBlock& b : bands) {
      w.U32(b.type).F32(b.gainDb).F32(b.frequency).F32(b.q).U8(b.on);
    }
    w.F32(outputDb).U8(processLfe);
    return w.Take();
  }
};

struct ModalModeBlock {
  float frequency, second, bandwidth;
};

// The one block here of variable length: 35 fixed bytes, then what WriteModes adds. Two modes give
// 35 + 6 + 24 = 65 bytes.
struct ModalBlock {
  float dryDb = 0.0f, outputDb = 0.0f, freqOffset = 0.0f, freqRange = 0.0f, bwOffset = 0.0f, bwRange = 0.0f,
        gainRangeDb = 0.0f, percentage = 100.0f;
  uint8_t randFreq = 0, randBw = 0, randGain = 0;
  float normalisationDb = 0.0f;
  std::vector<ModalModeBlock> modes;
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(dryDb).F32(outputDb).F32(freqOffset).F32(freqRange).F32(bwOffset).F32(bwRange).F32(gainRangeDb);
    w.F32(percentage).U8(randFreq).U8(randBw).U8(randGain);
    WriteModes(w);
    return w.Take();
  }
  // Appends to the caller's writer, so the mode list can also be written without the fields in
  // front of it. The count has 16 bits, and an empty list still writes the level and a zero count.
  void WriteModes(plat::ByteWriter& w) const {
    w.F32(normalisationDb).U16(static_cast<uint16_t>(modes.size()));
    for (const ModalModeBlock& m : modes) {
      w.F32(m.frequency).F32(m.second).F32(m.bandwidth);
    }
  }
};

// The reverb's block, each field at the effect's default; tests patch single fields by
// offset too.
struct ReverbBlock {
  struct Filter {
    float gainDb, frequency, q;
  };
  float decayTime = 1.2f, hfDamping = 2.25f, diffusion = 100.0f, stereoWidth = 180.0f;
  Filter filters[3] = {{0.0f, 100.0f, 1.0f}, {0.0f, 1000.0f, 1.0f}, {0.0f, 10000.0f, 1.0f}};
  float frontDb = 0.0f, rearDb = 0.0f, centerDb = 0.0f, lfeDb = -96.0f, dryDb = 0.0f, erDb = -20.0f,
        reverbDb = -20.0f;
  uint8_t erEnabled = 1;
  uint32_t patternIndex = 23;
  float preDelay = 25.0f, timeScale = 0.0f, rearDelay = 40.0f, roomSize = 80.0f, roomShape = 100.0f;
  uint32_t delayUnits = 8;
  uint8_t filtersEnabled = 0;
  uint32_t filterPosition[3] = {3, 3, 3};
  uint32_t filterCurve[3] = {0, 1, 2};
  float inputCenterDb = 0.0f, inputLfeDb = -96.0f;
  float tuning[11] = {8.0f, 50.0f, 2.0f, 0.1f, 0.8f, 66.0f, 15.0f, 5.0f, 40.0f, 0.5f, 50.0f};

  // Writes 186 bytes. Four floats and three filters of 12 bytes fill the first 52, and seven
  // levels bring it to 80, where erEnabled sits. That single byte puts patternIndex at 81 and
  // leaves the later words unaligned. Inserting or reordering a field moves the offsets that tests
  // patch.
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(decayTime).F32(hfDamping).F32(diffusion).F32(stereoWidth);
    for (const Filter& f : filters) {
      w.F32(f.gainDb).F32(f.frequency).F32(f.q);
    }
    w.F32(frontDb).F32(rearDb).F32(centerDb).F32(lfeDb).F32(dryDb).F32(erDb).F32(reverbDb);
    w.U8(erEnabled).U32(patternIndex).F32(preDelay).F32(timeScale).F32(rearDelay).F32(roomSize);
    w.F32(roomShape).U32(delayUnits).U8(filtersEnabled);
    // Position and curve alternate per filter although they are stored as two arrays: the defaults
    // go out as 3, 0, 3, 1, 3, 2, from offset 110.
    for (int f = 0; f < 3; ++f) {
      w.U32(filterPosition[f]).U32(filterCurve[f]);
    }
    w.F32(inputCenterDb).F32(inputLfeDb);
    for (const float v : tuning) {
      w.F32(v);
    }
    return w.Take();
  }
};

} // namespace quill::tools
