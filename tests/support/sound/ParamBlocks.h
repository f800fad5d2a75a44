#pragma once
// Parameter blocks of the built-in effects, laid out byte for byte as a bank carries them.

#include <cstdint>
#include <vector>

#include "platform/system/ByteWriter.h"

namespace quill::test {

struct DelayBlock {
  float delayTime = 0.5f, feedbackPct = 0.0f, wetDryPct = 50.0f, outputDb = 0.0f;
  uint8_t feedbackEnabled = 0, processLfe = 1;
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(delayTime).F32(feedbackPct).F32(wetDryPct).F32(outputDb).U8(feedbackEnabled).U8(processLfe);
    return w.Take();
  }
};

struct LimiterBlock {
  float thresholdDb = -12.0f, ratio = 10.0f, lookAhead = 0.01f, release = 0.2f, outputDb = 0.0f;
  uint8_t processLfe = 1, link = 1;
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(thresholdDb).F32(ratio).F32(lookAhead).F32(release).F32(outputDb).U8(processLfe).U8(link);
    return w.Take();
  }
};

struct EQBandBlock {
  uint32_t type = 6;
  float gainDb = 0.0f, frequency = 1000.0f, q = 1.0f;
  uint8_t on = 0;
};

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
  void WriteModes(plat::ByteWriter& w) const {
    w.F32(normalisationDb).U16(static_cast<uint16_t>(modes.size()));
    for (const ModalModeBlock& m : modes) {
      w.F32(m.frequency).F32(m.second).F32(m.bandwidth);
    }
  }
};

// The reverb's block with its defaults; single fields are patched by offset.
struct ReverbBlock {
  std::vector<uint8_t> Write() const {
    plat::ByteWriter w;
    w.F32(1.2f).F32(2.25f).F32(100.0f).F32(180.0f);
    w.F32(0.0f).F32(100.0f).F32(1.0f).F32(0.0f).F32(1000.0f).F32(1.0f).F32(0.0f).F32(10000.0f).F32(1.0f);
    w.F32(0.0f).F32(0.0f).F32(0.0f).F32(-96.0f).F32(0.0f).F32(-20.0f).F32(-20.0f);
    w.U8(1).U32(23).F32(25.0f).F32(0.0f).F32(40.0f).F32(80.0f).F32(100.0f).U32(8).U8(0);
    w.U32(3).U32(0).U32(3).U32(1).U32(3).U32(2);
    w.F32(0.0f).F32(-96.0f);
    for (float v : {8.0f, 50.0f, 2.0f, 0.1f, 0.8f, 66.0f, 15.0f, 5.0f, 40.0f, 0.5f, 50.0f}) {
      w.F32(v);
    }
    return w.Take();
  }
};

} // namespace quill::test
