/*
 * Stores the EQ's settings and records which bands have changed. Values arrive singly through
 * SetParam or together through SetParamsBlock, which Init also uses when it is given a block. A
 * write to a band raises that band's flag; the EQ's Execute then recomputes its filter and clears
 * the flag. The output level needs no flag, because Execute reads it for each buffer it filters.
 */
#include "sound/plugins/eq/CSndParameterEQFXParams.h"

#include "platform/system/ByteReader.h"
#include "sound/plugins/base/SndParamValue.h"
#include "sound/plugins/base/SndPluginAlloc.h"

namespace {

// Field order of a band inside a parameter ID (ID mod 5).
enum class BandField : int16_t { FilterType = 0, Gain = 1, Frequency = 2, Q = 3, On = 4 };

} // namespace

SNDRESULT CSndParameterEQFXParams::SetParam(int16_t paramId, const void* value, uint32_t size) {
  if (paramId == kProcessLfe) {
    uint8_t on = 0;
    if (!SND::SndReadParamFlag(value, size, on)) {
      return SND_InvalidParameter;
    }
    m_bProcessLFE = on;
    return SND_Success;
  }
  float v = 0.0f;
  // IDs 0 to 14 address the bands and 15 the output level. This check is what keeps the band index
  // below within m_bands.
  if (paramId < 0 || paramId > kOutputLevel || !SND::SndReadParamFloat(value, size, v)) {
    return SND_InvalidParameter;
  }
  if (paramId == kOutputLevel) {
    m_fOutputLevel = v;
    return SND_Success;
  }
  // ID 7, for example, is band 1 (7 / 5) and field 2 (7 % 5), its frequency.
  const uint32_t bandIndex = static_cast<uint32_t>(paramId / 5);
  SndEQBand& band = m_bands[bandIndex];
  switch (static_cast<BandField>(paramId % 5)) {
  case BandField::FilterType:
    // A negative or NaN type names no filter; it becomes one the band leaves out.
    band.uFilterType = v >= 0.0f && v < 4294967296.0f ? static_cast<uint32_t>(v) : UINT32_MAX;
    break;
  case BandField::Gain:
    band.fGain = v;
    break;
  case BandField::Frequency:
    band.fFrequency = v;
    break;
  case BandField::Q:
    band.fQ = v;
    break;
  case BandField::On:
    band.bOn = v != 0.0f;
    break;
  }
  m_bBandChanged[bandIndex] = 1;
  return SND_Success;
}

SND::ISndPluginParam* CSndParameterEQFXParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  auto* copy = SND::SndPluginNew<CSndParameterEQFXParams>(allocator, *this);
  // The source's flags may already have been cleared by an effect, so the copy raises its own to
  // get its filters computed.
  if (copy != nullptr) {
    copy->RaiseAllFlags();
  }
  return copy;
}

SNDRESULT CSndParameterEQFXParams::Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* paramsBlock,
                                        uint32_t blockSize) {
  // The size alone chooses between block and defaults: a null block with a size other than 0 is
  // refused, not replaced by defaults.
  if (blockSize != 0) {
    return SetParamsBlock(paramsBlock, blockSize);
  }
  m_bands[0] = {4, 0.0f, 120.0f, 5.0f, 1};
  m_bands[1] = {6, 0.0f, 2000.0f, 5.0f, 1};
  m_bands[2] = {5, 0.0f, 5000.0f, 5.0f, 1};
  m_fOutputLevel = 0.0f;
  m_bProcessLFE = 1;
  RaiseAllFlags();
  return SND_Success;
}

SNDRESULT CSndParameterEQFXParams::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndParameterEQFXParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
  if (paramsBlock == nullptr) {
    return SND_InvalidParameter;
  }
  plat::ByteReader reader(paramsBlock, blockSize);
  // The reads go into locals and are checked once at the end, so a block that is too short leaves
  // the current settings and flags as they were.
  SndEQBand bands[kNumBands];
  for (SndEQBand& band : bands) {
    reader.U32(band.uFilterType);
    reader.F32(band.fGain);
    reader.F32(band.fFrequency);
    reader.F32(band.fQ);
    reader.U8(band.bOn);
    band.bOn = band.bOn != 0;
  }
  float outputLevel;
  uint8_t processLfe;
  reader.F32(outputLevel);
  reader.U8(processLfe);
  if (!reader.Ok()) {
    return SND_InvalidParameter;
  }
  for (uint32_t b = 0; b < kNumBands; ++b) {
    m_bands[b] = bands[b];
  }
  m_fOutputLevel = outputLevel;
  m_bProcessLFE = processLfe != 0;
  RaiseAllFlags();
  return SND_Success;
}

void CSndParameterEQFXParams::RaiseAllFlags() {
  for (uint8_t& flag : m_bBandChanged) {
    flag = 1;
  }
}
