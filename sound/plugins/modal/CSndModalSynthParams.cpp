/*
 * Holds the settings of the modal synth: reads them from a bank block or one at a time, owns the
 * table of modes, and spreads that table randomly for an instance. A block goes from Init through
 * SetParamsBlock to ReadModeBlock, which swaps in the new table before the other settings are
 * stored. Levels arrive in decibels and are kept as linear gains, while the normalisation stays in
 * decibels. RandomiseModes works on the table in place, so its frequency and bandwidth changes add
 * up if it is called twice. Clone gives the copy a table of its own, so changing one leaves the
 * other alone.
 */
#include "sound/plugins/modal/CSndModalSynthParams.h"

#include <cmath>
#include <cstring>

#include "platform/system/Random.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndParamValue.h"
#include "sound/plugins/base/SndPluginAlloc.h"

namespace {

// A draw in [-1, 1] from the engine's generator.
float SignedDraw() {
  // A draw of 0 becomes -1 and a draw of 32767 becomes 1, so both ends can be reached.
  const float r = static_cast<float>(plat::Rand()) * (1.0f / 32767.0f);
  return 2.0f * r - 1.0f;
}

} // namespace

CSndModalSynthParams::~CSndModalSynthParams() {
  FreeModes();
}

// Pointer and count are cleared together, so loops bounded by m_uModeCount never reach a released
// table and a second call does nothing.
void CSndModalSynthParams::FreeModes() {
  if (m_pModes != nullptr && m_pAllocator != nullptr) {
    m_pAllocator->Free(m_pModes);
  }
  m_pModes = nullptr;
  m_uModeCount = 0;
}

SNDRESULT CSndModalSynthParams::SetParam(int16_t paramId, const void* value, uint32_t size) {
  // Tested ahead of the range check below, which would reject it: 32767 lies far above
  // kOutputLevel.
  if (paramId == kModeBlock) {
    if (value == nullptr) {
      return SND_InvalidParameter;
    }
    plat::ByteReader reader(value, size);
    return ReadModeBlock(reader);
  }
  // Every other id, the on/off switches included, carries one float. A rejected id or value leaves
  // the stored settings as they were.
  float v = 0.0f;
  if (paramId < kDryLevel || paramId > kOutputLevel || !SND::SndReadParamFloat(value, size, v)) {
    return SND_InvalidParameter;
  }
  switch (paramId) {
  case kDryLevel:
    m_fDryGain = SND::SndFxDbToLin(v);
    break;
  case kOutputLevel:
    m_fOutputGain = SND::SndFxDbToLin(v);
    break;
  case kFrequencyOffset:
    m_fFrequencyOffset = v;
    break;
  case kFrequencyRange:
    m_fFrequencyRange = v;
    break;
  case kBandwidthOffset:
    m_fBandwidthOffset = v;
    break;
  case kBandwidthRange:
    m_fBandwidthRange = v;
    break;
  case kGainRange:
    m_fGainRange = v;
    break;
  case kRandomiseFrequency:
    m_bRandomiseFrequency = v != 0.0f;
    break;
  case kRandomiseBandwidth:
    m_bRandomiseBandwidth = v != 0.0f;
    break;
  case kRandomiseGain:
    m_bRandomiseGain = v != 0.0f;
    break;
  // The range check has narrowed the ids to 0 to 10, and kModePercentage is the one without a case
  // of its own.
  default:
    m_fModePercentage = v;
    break;
  }
  return SND_Success;
}

SND::ISndPluginParam* CSndModalSynthParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  auto* copy = SND::SndPluginNew<CSndModalSynthParams>(allocator);
  if (copy == nullptr) {
    return nullptr;
  }
  // The copy needs the allocator in place to release its table later, since FreeModes goes through
  // m_pAllocator.
  copy->m_pAllocator = allocator;
  copy->m_fDryGain = m_fDryGain;
  copy->m_fOutputGain = m_fOutputGain;
  copy->m_fFrequencyOffset = m_fFrequencyOffset;
  copy->m_fFrequencyRange = m_fFrequencyRange;
  copy->m_fBandwidthOffset = m_fBandwidthOffset;
  copy->m_fBandwidthRange = m_fBandwidthRange;
  copy->m_fGainRange = m_fGainRange;
  copy->m_fModePercentage = m_fModePercentage;
  copy->m_bRandomiseFrequency = m_bRandomiseFrequency;
  copy->m_bRandomiseBandwidth = m_bRandomiseBandwidth;
  copy->m_bRandomiseGain = m_bRandomiseGain;
  copy->m_fNormalisation = m_fNormalisation;
  if (m_uModeCount != 0) {
    copy->m_pModes = static_cast<SndModalMode*>(allocator->Malloc(m_uModeCount * sizeof(SndModalMode)));
    if (copy->m_pModes != nullptr) {
      std::memcpy(copy->m_pModes, m_pModes, m_uModeCount * sizeof(SndModalMode));
      // Set only once the modes are copied, so the count never promises more modes than the table
      // holds.
      copy->m_uModeCount = m_uModeCount;
    }
  }
  return copy;
}

SNDRESULT CSndModalSynthParams::Init(SND::ISndPluginMemAlloc* allocator, const void* paramsBlock,
                                     uint32_t blockSize) {
  // Must come before the allocator is replaced, because the old table goes back through the one
  // stored with it.
  FreeModes();
  m_pAllocator = allocator;
  if (blockSize != 0) {
    return SetParamsBlock(paramsBlock, blockSize);
  }
  // An empty block selects neutral settings: the switches are on, but with offsets and ranges at
  // zero RandomiseModes changes nothing.
  m_fDryGain = 1.0f;
  m_fOutputGain = 1.0f;
  m_fFrequencyOffset = 0.0f;
  m_fFrequencyRange = 0.0f;
  m_fBandwidthOffset = 0.0f;
  m_fBandwidthRange = 0.0f;
  m_fGainRange = 0.0f;
  m_fModePercentage = 100.0f;
  m_bRandomiseFrequency = 1;
  m_bRandomiseBandwidth = 1;
  m_bRandomiseGain = 1;
  m_fNormalisation = 0.0f;
  return SND_Success;
}

SNDRESULT CSndModalSynthParams::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndModalSynthParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
  if (paramsBlock == nullptr) {
    return SND_InvalidParameter;
  }
  plat::ByteReader reader(paramsBlock, blockSize);
  float dryDb, outputDb, freqOffset, freqRange, bwOffset, bwRange, gainRange, percentage;
  uint8_t randFreq, randBw, randGain;
  // Eight floats and three bytes take 35 bytes; the normalisation and count that follow take 6
  // more, which makes kHeaderSize, 41. The order is that of the block, not of ParamId: the output
  // level comes second here but has id 10.
  reader.F32(dryDb);
  reader.F32(outputDb);
  reader.F32(freqOffset);
  reader.F32(freqRange);
  reader.F32(bwOffset);
  reader.F32(bwRange);
  reader.F32(gainRange);
  reader.F32(percentage);
  reader.U8(randFreq);
  reader.U8(randBw);
  reader.U8(randGain);
  if (!reader.Ok()) {
    return SND_InvalidParameter;
  }
  // The mode block is checked whole before any value changes.
  const SNDRESULT result = ReadModeBlock(reader);
  if (result != SND_Success) {
    return result;
  }
  m_fDryGain = SND::SndFxDbToLin(dryDb);
  m_fOutputGain = SND::SndFxDbToLin(outputDb);
  m_fFrequencyOffset = freqOffset;
  m_fFrequencyRange = freqRange;
  m_fBandwidthOffset = bwOffset;
  m_fBandwidthRange = bwRange;
  m_fGainRange = gainRange;
  m_fModePercentage = percentage;
  m_bRandomiseFrequency = randFreq != 0;
  m_bRandomiseBandwidth = randBw != 0;
  m_bRandomiseGain = randGain != 0;
  return SND_Success;
}

SNDRESULT CSndModalSynthParams::ReadModeBlock(plat::ByteReader& reader) {
  float normalisation;
  uint16_t count;
  // The size is checked before the old table goes, so a truncated block leaves it intact. A count
  // of 3 needs 36 more bytes, and once they are known to be there the reads in the loop need no
  // checks.
  if (!reader.F32(normalisation) || !reader.U16(count) || !reader.CanHold(count, kModeSize)) {
    return SND_InvalidParameter;
  }
  FreeModes();
  m_fNormalisation = normalisation;
  if (count == 0) {
    return SND_Success;
  }
  if (m_pAllocator == nullptr) {
    return SND_InsufficientMemory;
  }
  m_pModes = static_cast<SndModalMode*>(m_pAllocator->Malloc(count * sizeof(SndModalMode)));
  if (m_pModes == nullptr) {
    return SND_InsufficientMemory;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SndModalMode& mode = m_pModes[i];
    reader.F32(mode.fFrequency);
    reader.F32(mode.fSecond);
    reader.F32(mode.fBandwidth);
    // Not part of the 12 bytes per mode, and the memory is raw, so it has to be set here.
    mode.fGainOffset = 0.0f;
  }
  m_uModeCount = count;
  return SND_Success;
}

void CSndModalSynthParams::RandomiseModes(uint32_t sampleRate) {
  const float nyquist = static_cast<float>(sampleRate) * 0.5f;
  if (m_bRandomiseFrequency && (m_fFrequencyOffset != 0.0f || m_fFrequencyRange != 0.0f)) {
    // One draw serves the whole table, so the modes keep their frequency ratios. An offset of 100
    // with no range gives an exponent of 1 and a factor of 2, moving 440 Hz to 880 Hz.
    const float factor = std::exp2((SignedDraw() * m_fFrequencyRange + m_fFrequencyOffset) * 0.01f);
    uint32_t i = 0;
    while (i < m_uModeCount) {
      SndModalMode& mode = m_pModes[i];
      mode.fFrequency *= factor;
      // At 48000 Hz the limit is 24000, so a mode scaled to 26000 is dropped. The index stays put
      // for the mode moved in, and the table loses its original order.
      if (mode.fFrequency >= nyquist) {
        // The last mode takes this slot and is scaled in its turn, like every other.
        mode = m_pModes[m_uModeCount - 1];
        --m_uModeCount;
        continue;
      }
      if (mode.fFrequency < 20.0f) {
        mode.fFrequency = 20.0f;
      }
      ++i;
    }
  }
  if (m_bRandomiseBandwidth && (m_fBandwidthOffset != 0.0f || m_fBandwidthRange != 0.0f)) {
    const float factor = std::exp2((SignedDraw() * m_fBandwidthRange + m_fBandwidthOffset) * 0.01f);
    for (uint32_t i = 0; i < m_uModeCount; ++i) {
      m_pModes[i].fBandwidth *= factor;
    }
  }
  // Runs after modes were dropped, so pairs are formed among those left. Of five modes, the first
  // four make two pairs and the fifth keeps its offset. The offsets are assigned, not added to.
  if (m_bRandomiseGain && m_fGainRange != 0.0f) {
    // Every whole pair gets one draw, its two modes moved apart by it.
    const uint32_t pairs = m_uModeCount / 2;
    for (uint32_t k = 0; k < pairs; ++k) {
      const float x = SignedDraw() * m_fGainRange;
      m_pModes[2 * k].fGainOffset = -x;
      m_pModes[2 * k + 1].fGainOffset = x;
    }
  }
}
