/*
 * Samples a function into a pool array and answers queries by blending the two entries around the
 * input. Build frees the old table first, so after a failed Build the table is unbuilt and both
 * readers return 0. Evaluate settles inputs at or beyond the stored ends itself and hands the rest
 * to Lookup.
 */
#include "sound/core/syncs/SndLookupTable.h"

#include "sound/core/memory/MemoryMgr.h"

SNDRESULT SndLookupTable::Build(Function f, float bottomInput, float topInput, uint32_t entryCount) {
  Free();
  // The negated comparison also rejects NaN bounds, and the division keeps the byte count within
  // 32 bits.
  if (f == nullptr || entryCount < 2 || !(topInput > bottomInput) ||
      entryCount > UINT32_MAX / sizeof(float)) {
    return SND_InvalidParameter;
  }
  auto* table = static_cast<float*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, entryCount * sizeof(float)));
  if (table == nullptr) {
    return SND_Fail;
  }
  const double step = (double{topInput} - double{bottomInput}) / (entryCount - 1);
  for (uint32_t i = 0; i < entryCount; ++i) {
    table[i] = static_cast<float>(f(double{bottomInput} + i * step));
  }
  values = table;
  top = topInput;
  bottom = bottomInput;
  count = entryCount;
  inverseStep = static_cast<float>(entryCount - 1) / (topInput - bottomInput);
  return SND_Success;
}

void SndLookupTable::Free() {
  if (values != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, values);
  }
  values = nullptr;
  top = 0.0f;
  bottom = 0.0f;
  count = 0;
  inverseStep = 0.0f;
}

float SndLookupTable::Lookup(float x) const {
  if (values == nullptr) {
    return 0.0f;
  }
  const float p = (x - bottom) * inverseStep;
  const auto last = static_cast<float>(count - 1);
  // Written so that a NaN input takes the first entry.
  if (!(p > 0.0f)) {
    return values[0];
  }
  if (p >= last) {
    return values[count - 1];
  }
  // p is below count - 1 here, so values[i + 1] exists. With 5 entries over 0..1, x = 0.3 gives p
  // = 1.2: entry 1, fraction 0.2.
  const auto i = static_cast<uint32_t>(p);
  const float fraction = p - static_cast<float>(i);
  return values[i] + fraction * (values[i + 1] - values[i]);
}

float SndLookupTable::Evaluate(float x) const {
  if (values == nullptr) {
    return 0.0f;
  }
  if (x >= top) {
    return values[count - 1];
  }
  if (x <= bottom) {
    return values[0];
  }
  return Lookup(x);
}
