/*
 * Turns parameter writes and whole bank blocks into the values the effect reads, converting
 * decibel levels to linear gains on the way in. A single write enters at SetParam, which rejects a
 * null or unreadable value, sorts the ID into flag, whole number or float, and hands the last two
 * kinds to a setter. A block is parsed into local copies and committed in one go, so a failed read
 * changes nothing. Run-time and set-up writes each raise their own changed flag, while single
 * tuning writes raise neither.
 */
#include "sound/plugins/reverb/CSndRoomReverbFXParams.h"

#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndParamValue.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/reverb/CSndRoomReverbFX.h"
#include "sound/plugins/reverb/SndReverbPatterns.h"

namespace {

// Whether a parameter holds a whole number, and the most a game parameter's curve may
// drive it to: the last pattern, the unit count the effect builds, the last position. A
// curve's number past the tone filter curves is low-pass, as any other such number.
bool WholeParamMost(int16_t id, uint32_t& most) {
  // IDs not listed leave `most` alone and are read as floats. The on/off IDs 4 and 20 do not get
  // here, because SetParam handles them first.
  switch (id) {
  case 0:
    most = SND::kSndReverbPatternCount - 1;
    return true;
  case 14:
    most = CSndRoomReverbFX::kMaxDelayUnits;
    return true;
  case 21:
  case 26:
  case 31:
    most = 3;
    return true;
  case 22:
  case 27:
  case 32:
    most = UINT32_MAX;
    return true;
  default:
    return false;
  }
}

// The tone filter a parameter ID between 21 and 35 belongs to, and its field there.
bool ToneFilterField(int16_t id, uint32_t& filter, int& field) {
  if (id < 21 || id > 35) {
    return false;
  }
  // Each filter owns five consecutive IDs: 28 gives 7 / 5 = 1 and 7 % 5 = 2, the gain of the
  // second filter.
  filter = static_cast<uint32_t>(id - 21) / 5;
  field = (id - 21) % 5; // 0 position, 1 curve, 2 gain, 3 frequency, 4 Q
  return true;
}

} // namespace

float CSndRoomReverbFXParams::ReverbLevelFromDb(float db) {
  // The level is lowered by 3 dB before conversion, so 0 dB is stored as about 0.708 and not as 1.
  return std::pow(10.0f, (SND::SndFxBoundedDb(db) - 3.0f) * 0.05f);
}

SNDRESULT CSndRoomReverbFXParams::SetParam(int16_t paramId, const void* value, uint32_t size) {
  if (value == nullptr) {
    return SND_InvalidParameter;
  }
  if (paramId == 4 || paramId == 20) {
    uint8_t on = 0;
    if (!SND::SndReadParamFlag(value, size, on)) {
      return SND_InvalidParameter;
    }
    (paramId == 4 ? setup.bEREnabled : setup.bFiltersEnabled) = on;
    bSetupChanged = 1;
    return SND_Success;
  }
  // An ID outside the range reports success and changes nothing. The upper bound also protects the
  // tuning table in SetFloatParam, whose last entry is 110 - 100 = 10.
  if (paramId < 0 || paramId > 110) {
    return SND_Success;
  }
  uint32_t most = 0;
  // Whole numbers must be split off before the float path: SetFloatParam takes any tone filter
  // field other than gain or frequency as Q, so a position or curve ID reaching it would overwrite
  // Q.
  if (WholeParamMost(paramId, most)) {
    uint32_t v = 0;
    if (!SND::SndReadParamWhole(value, size, most, v)) {
      return SND_InvalidParameter;
    }
    return SetU32Param(paramId, v);
  }
  float v = 0.0f;
  if (!SND::SndReadParamFloat(value, size, v)) {
    return SND_InvalidParameter;
  }
  return SetFloatParam(paramId, v);
}

SNDRESULT CSndRoomReverbFXParams::SetU32Param(int16_t paramId, uint32_t value) {
  uint32_t filter = 0;
  int field = 0;
  if (paramId == 0) {
    setup.uPatternIndex = value;
  } else if (paramId == 14) {
    setup.uDelayUnits = value;
  } else if (ToneFilterField(paramId, filter, field)) {
    (field == 0 ? setup.uFilterPosition[filter] : setup.uFilterCurve[filter]) = value;
  }
  // Raised even when the value equals the one already held; no comparison is made here.
  bSetupChanged = 1;
  return SND_Success;
}

SNDRESULT CSndRoomReverbFXParams::SetFloatParam(int16_t paramId, float v) {
  uint32_t filter = 0;
  int field = 0;
  if (ToneFilterField(paramId, filter, field)) {
    SndReverbToneFilterValues& values = runTime.filters[filter];
    (field == 2 ? values.fGain : field == 3 ? values.fFrequency : values.fQ) = v;
    bRunTimeChanged = 1;
    return SND_Success;
  }
  // The table follows the ID order, so 103 selects the smallest delay ratio. No changed flag is
  // raised: a new tuning value waits until something else causes a set-up.
  if (paramId >= 100) {
    float* tuningValues[] = {
        &tuning.fShortestLongestDelay, &tuning.fLongestLongestDelay, &tuning.fDelayJitter,
        &tuning.fSmallestDelayRatio,   &tuning.fLargestDelayRatio,   &tuning.fDiffuserDelayRatio,
        &tuning.fFirstDiffuserDelay,   &tuning.fDiffuserJitter,      &tuning.fDCBlockerFrequency,
        &tuning.fUnitInputDelayTotal,  &tuning.fUnitInputDelayJitter};
    *tuningValues[paramId - 100] = v;
    return SND_Success;
  }
  // Each case below sets exactly one of these two pointers, and the one that is set decides which
  // changed flag goes up. `stored` stays the raw value unless a case converts it from decibels.
  float* runTimeValue = nullptr;
  float* setupValue = nullptr;
  float stored = v;
  switch (paramId) {
  case 1:
    setupValue = &setup.fPreDelay;
    break;
  case 2:
    setupValue = &setup.fTimeScale;
    break;
  case 3:
    setupValue = &setup.fRearDelay;
    break;
  case 12:
    setupValue = &setup.fRoomSize;
    break;
  case 13:
    setupValue = &setup.fRoomShape;
    break;
  // The two input levels are gains but count as set-up values. DownMix reads them straight from
  // the parameters for each block, so they are not ramped.
  case 40:
    setupValue = &fInputCenterLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 41:
    setupValue = &fInputLfeLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 10:
    runTimeValue = &runTime.fDecayTime;
    break;
  case 11:
    runTimeValue = &runTime.fHFDamping;
    break;
  case 15:
    runTimeValue = &runTime.fDiffusion;
    break;
  case 16:
    runTimeValue = &runTime.fStereoWidth;
    break;
  case 50:
    runTimeValue = &runTime.fFrontLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 51:
    runTimeValue = &runTime.fRearLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 52:
    runTimeValue = &runTime.fCenterLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 53:
    runTimeValue = &runTime.fLfeLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 60:
    runTimeValue = &runTime.fDryLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 61:
    runTimeValue = &runTime.fERLevel;
    stored = SND::SndFxDbToLin(v);
    break;
  case 62:
    runTimeValue = &runTime.fReverbLevel;
    stored = ReverbLevelFromDb(v);
    break;
  default:
    // An unassigned ID inside the range is accepted without effect.
    return SND_Success;
  }
  if (runTimeValue != nullptr) {
    *runTimeValue = stored;
    bRunTimeChanged = 1;
  } else {
    *setupValue = stored;
    bSetupChanged = 1;
  }
  return SND_Success;
}

SND::ISndPluginParam* CSndRoomReverbFXParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  auto* copy = SND::SndPluginNew<CSndRoomReverbFXParams>(allocator, *this);
  if (copy != nullptr) {
    // Both flags go up whatever the source's flags were, so that a reader of the copy takes all of
    // its values as new. A failed allocation is passed on as null.
    copy->bRunTimeChanged = 1;
    copy->bSetupChanged = 1;
  }
  return copy;
}

SNDRESULT CSndRoomReverbFXParams::Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* paramsBlock,
                                       uint32_t blockSize) {
  // Size zero selects the defaults below and the pointer is then ignored; a null pointer with a
  // non-zero size fails in SetParamsBlock.
  if (blockSize != 0) {
    return SetParamsBlock(paramsBlock, blockSize);
  }
  runTime.fDecayTime = 1.2f;
  runTime.fHFDamping = 2.25f;
  runTime.fDiffusion = 100.0f;
  runTime.fStereoWidth = 180.0f;
  runTime.filters[0] = {0.0f, 100.0f, 1.0f};
  runTime.filters[1] = {0.0f, 1000.0f, 1.0f};
  runTime.filters[2] = {0.0f, 10000.0f, 1.0f};
  runTime.fFrontLevel = 1.0f;
  runTime.fRearLevel = 1.0f;
  runTime.fCenterLevel = 1.0f;
  runTime.fLfeLevel = SND::SndFxDbToLin(-96.0f);
  runTime.fDryLevel = 1.0f;
  runTime.fERLevel = SND::SndFxDbToLin(-20.0f);
  // The same result as ReverbLevelFromDb(-20): (-20 - 3) x 0.05 = -1.15.
  runTime.fReverbLevel = std::pow(10.0f, -1.15f);

  setup.uPatternIndex = 23;
  setup.fPreDelay = 25.0f;
  setup.fTimeScale = 0.0f;
  setup.fRearDelay = 40.0f;
  setup.fRoomSize = 80.0f;
  setup.fRoomShape = 100.0f;
  setup.uDelayUnits = 8;
  // Position 3 is the mono send, which ProcessBlock filters before it splits into early and late
  // paths.
  setup.uFilterPosition[0] = setup.uFilterPosition[1] = setup.uFilterPosition[2] = 3;
  setup.uFilterCurve[0] = 0;
  setup.uFilterCurve[1] = 1;
  setup.uFilterCurve[2] = 2;
  setup.bFiltersEnabled = 0;
  setup.bEREnabled = 1;
  fInputCenterLevel = 1.0f;
  fInputLfeLevel = SND::SndFxDbToLin(-96.0f);

  // Filled by position, so the values must keep the order of the members in SndReverbTuningValues.
  tuning = {8.0f, 50.0f, 2.0f, 0.1f, 0.8f, 66.0f, 15.0f, 5.0f, 40.0f, 0.5f, 50.0f};
  bRunTimeChanged = 1;
  bSetupChanged = 1;
  return SND_Success;
}

SNDRESULT CSndRoomReverbFXParams::Term(SND::ISndPluginMemAlloc* allocator) {
  // The object frees itself here; the caller must not touch it afterwards.
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndRoomReverbFXParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
  if (paramsBlock == nullptr) {
    return SND_InvalidParameter;
  }
  // The reads below follow the block's packed layout, which is not the order of the structs: each
  // enable byte comes before its group, and position and curve alternate per filter. The fields
  // add up to kBlockSize: 80 bytes of run-time values, 54 of set-up, 8 of input levels and 44 of
  // tuning make 186. Moving, adding or dropping a read shifts everything after it.
  plat::ByteReader reader(paramsBlock, blockSize);
  SndReverbRunTimeValues rt;
  SndReverbSetupValues su;
  SndReverbTuningValues tu;
  float levelsDb[7];
  reader.F32(rt.fDecayTime);
  reader.F32(rt.fHFDamping);
  reader.F32(rt.fDiffusion);
  reader.F32(rt.fStereoWidth);
  for (SndReverbToneFilterValues& filter : rt.filters) {
    reader.F32(filter.fGain);
    reader.F32(filter.fFrequency);
    reader.F32(filter.fQ);
  }
  for (float& db : levelsDb) {
    reader.F32(db);
  }
  reader.U8(su.bEREnabled);
  reader.U32(su.uPatternIndex);
  reader.F32(su.fPreDelay);
  reader.F32(su.fTimeScale);
  reader.F32(su.fRearDelay);
  reader.F32(su.fRoomSize);
  reader.F32(su.fRoomShape);
  reader.U32(su.uDelayUnits);
  reader.U8(su.bFiltersEnabled);
  for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
    reader.U32(su.uFilterPosition[f]);
    reader.U32(su.uFilterCurve[f]);
  }
  float inputCenterDb, inputLfeDb;
  reader.F32(inputCenterDb);
  reader.F32(inputLfeDb);
  for (float* v :
       {&tu.fShortestLongestDelay, &tu.fLongestLongestDelay, &tu.fDelayJitter, &tu.fSmallestDelayRatio,
        &tu.fLargestDelayRatio, &tu.fDiffuserDelayRatio, &tu.fFirstDiffuserDelay, &tu.fDiffuserJitter,
        &tu.fDCBlockerFrequency, &tu.fUnitInputDelayTotal, &tu.fUnitInputDelayJitter}) {
    reader.F32(*v);
  }
  // One check covers all the reads above. Up to here only locals were written, so returning keeps
  // the previous parameters and flags intact.
  if (!reader.Ok()) {
    return SND_InvalidParameter;
  }
  // Levels arrive in decibels in the order front, rear, centre, LFE, dry, early, late; the last
  // one takes the extra 3 dB cut.
  rt.fFrontLevel = SND::SndFxDbToLin(levelsDb[0]);
  rt.fRearLevel = SND::SndFxDbToLin(levelsDb[1]);
  rt.fCenterLevel = SND::SndFxDbToLin(levelsDb[2]);
  rt.fLfeLevel = SND::SndFxDbToLin(levelsDb[3]);
  rt.fDryLevel = SND::SndFxDbToLin(levelsDb[4]);
  rt.fERLevel = SND::SndFxDbToLin(levelsDb[5]);
  rt.fReverbLevel = ReverbLevelFromDb(levelsDb[6]);
  // Any non-zero byte counts as on and is stored as 1.
  su.bEREnabled = su.bEREnabled != 0;
  su.bFiltersEnabled = su.bFiltersEnabled != 0;
  runTime = rt;
  setup = su;
  tuning = tu;
  fInputCenterLevel = SND::SndFxDbToLin(inputCenterDb);
  fInputLfeLevel = SND::SndFxDbToLin(inputLfeDb);
  bRunTimeChanged = 1;
  bSetupChanged = 1;
  return SND_Success;
}
