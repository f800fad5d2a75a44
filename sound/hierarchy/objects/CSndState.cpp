#include "sound/hierarchy/CSndState.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/math/SndSaturate.h"

namespace {

class CSndStateObject final : public CSndState {
public:
  explicit CSndStateObject(SndUniqueID id) : CSndState(id) {}
};

} // namespace

CSndState* CSndState::Create(SndUniqueID id) {
  CSndState* const state = SndNew<CSndStateObject>(g_DefaultPoolId, id);
  if (state != nullptr) {
    g_pIndex->GetTable(SndIndexTable::States).Add(*state);
  }
  return state;
}

uint32_t CSndState::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::States).AddRefObject(*this);
}

uint32_t CSndState::Release() {
  return g_pIndex->GetTable(SndIndexTable::States).ReleaseObject(*this);
}

SNDRESULT CSndState::ReadFromBank(const uint8_t* data, uint32_t size) {
  plat::ByteReader reader(data, size);
  float values[4] = {};
  if (!reader.Skip(4) || !reader.F32(values[0]) || !reader.F32(values[1]) || !reader.F32(values[2]) ||
      !reader.F32(values[3])) {
    return SND_Fail;
  }
  // An offset that is no finite number counts as 0, as a node's own values do: a NaN
  // volume faded a bus to silence, and a NaN pitch or low-pass reached every voice under it.
  // The others are held within half the float range either way, so that the change from
  // one state to another fades across a finite difference, never an overflow into NaN.
  m_fVolume = SndHeldOffset(SndFiniteOrZero(values[0]));
  m_fLfe = SndHeldOffset(SndFiniteOrZero(values[1]));
  m_fPitch = SndHeldOffset(SndFiniteOrZero(values[2]));
  m_fLpf = SndHeldOffset(SndFiniteOrZero(values[3]));
  return SND_Success;
}
