/*
 * Makes states and attenuations with chosen values and enters them in the object index. Each
 * Create allocates from the default pool, prepares the object and adds it to the table of its
 * kind; AddRef and Release then go through that same table, so the three must always name the same
 * one.
 */
#include "tools/sound/SndTestSyncObjects.h"

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

namespace quill::tools {

namespace {

CSndIndexItem& Table(SndIndexTable table) {
  return g_pIndex->GetTable(table);
}

} // namespace

SndTestState::SndTestState(SndUniqueID id, float volume, float lfe, float pitch, float lpf) : CSndState(id) {
  m_fVolume = volume;
  m_fLfe = lfe;
  m_fPitch = pitch;
  m_fLpf = lpf;
}

SndTestState* SndTestState::Create(SndUniqueID id, float volume, float lfe, float pitch, float lpf) {
  auto* const state = SndNew<SndTestState>(g_DefaultPoolId, id, volume, lfe, pitch, lpf);
  // On a failed allocation nothing is indexed and the caller gets null.
  if (state != nullptr) {
    Table(SndIndexTable::States).Add(*state);
  }
  return state;
}

uint32_t SndTestState::AddRef() {
  return Table(SndIndexTable::States).AddRefObject(*this);
}

uint32_t SndTestState::Release() {
  return Table(SndIndexTable::States).ReleaseObject(*this);
}

SndTestAttenuation* SndTestAttenuation::Create(SndUniqueID id, const std::vector<SndRTPCGraphPoint>& points,
                                               bool withCurve) {
  auto* const attenuation = SndNew<SndTestAttenuation>(g_DefaultPoolId, id);
  if (attenuation == nullptr) {
    return nullptr;
  }
  attenuation->m_hasCurve = withCurve;
  // Without points Set is skipped and the object is still made, its curve left as constructed.
  if (!points.empty() && attenuation->m_dryVolume.Set(points.data(), static_cast<uint32_t>(points.size()),
                                                      SndCurveScaling_None) != SND_Success) {
    // The object is not in the table yet, so deleting it directly leaves no entry behind.
    SndDelete(g_DefaultPoolId, attenuation);
    return nullptr;
  }
  Table(SndIndexTable::Attenuations).Add(*attenuation);
  return attenuation;
}

uint32_t SndTestAttenuation::AddRef() {
  return Table(SndIndexTable::Attenuations).AddRefObject(*this);
}

uint32_t SndTestAttenuation::Release() {
  return Table(SndIndexTable::Attenuations).ReleaseObject(*this);
}

const CSndConversionTable* SndTestAttenuation::GetCurve(SndAttenuationUse use) const {
  // Other uses give null, and so does the dry volume when Create was called without `withCurve`,
  // even if points were set.
  return use == SndAttenuationUse::DryVolume && m_hasCurve ? &m_dryVolume : nullptr;
}

} // namespace quill::tools
