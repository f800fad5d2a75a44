/*
 * Describes where a sound's media lie and gets at their bytes, either through a pointer held here
 * or through the bound calls of the bank manager. The setters all clear the old description before
 * writing the new one. Fetching and releasing data form one pair, preparing and unpreparing
 * another; the second pair keeps its own record of the IDs taken, so it does not depend on what
 * the source describes later.
 */
#include "sound/hierarchy/sources/CSndSource.h"

#include <cstdint>
#include <string>

#include "sound/core/engine/SndPoolNew.h"
#include "sound/core/memory/MemoryMgr.h"

namespace {

// A copy of the name, terminator included, in the default pool; null when there is no
// room (or no name).
char16_t* CopyName(const char16_t* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // The terminator counts: a name of two units takes three, or 6 bytes.
  const size_t length = std::char_traits<char16_t>::length(name) + 1;
  // Malloc is given a 32-bit size; a longer name would have its byte count cut by the cast and the
  // copy would overrun the block.
  if (length > UINT32_MAX / sizeof(char16_t)) {
    return nullptr;
  }
  auto* const copy = static_cast<char16_t*>(
      SND::MemoryMgr::Malloc(g_DefaultPoolId, static_cast<uint32_t>(length * sizeof(char16_t))));
  if (copy != nullptr) {
    std::char_traits<char16_t>::copy(copy, name, length);
  }
  return copy;
}

} // namespace

CSndSource::~CSndSource() {
  Clear();
}

void CSndSource::SetLocation(uint32_t location) {
  // The shift binds before the mask, so a location too large for its field cannot spill into the
  // other flags.
  m_flags =
      (m_flags & ~kSndSourceLocationMask) | (location << kSndSourceLocationShift & kSndSourceLocationMask);
}

void CSndSource::Clear() {
  if (m_pFileName != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_pFileName);
    m_pFileName = nullptr;
  }
  // Bits outside this mask survive, as do the codec ID, which the setters write themselves, and
  // the list of preparations, which must still be given back after the source changes.
  m_flags &= ~kSndSourceFlagBits;
  m_sourceID = 0;
  m_fileID = kSndSourceNone;
  m_offset = 0;
  m_size = 0;
  m_pMemory = nullptr;
}

void CSndSource::SetSource(uint32_t codecID, SndUniqueID sourceID, uint32_t fileID, uint32_t offset,
                           uint32_t size, uint32_t flags) {
  Clear();
  m_codecID = codecID;
  m_sourceID = sourceID;
  m_fileID = fileID;
  m_offset = offset;
  m_size = size;
  m_flags = (m_flags & ~kSndSourceFlagBits) | (flags & kSndSourceFlagBits) | kSndSourceIsSet;
}

void CSndSource::SetSourceFromMemory(uint32_t codecID, const void* data, SndUniqueID sourceID,
                                     uint32_t fileID, uint32_t offset, uint32_t size, uint32_t flags) {
  SetSource(codecID, sourceID, fileID, offset, size, flags);
  // Must follow SetSource, whose Clear nulls this pointer. The data are not copied, so they must
  // outlive their use here.
  m_pMemory = data;
}

void CSndSource::SetSourceFromFile(SndUniqueID sourceID, uint32_t codecID, const char16_t* fileName,
                                   bool flagA, bool flagB) {
  Clear(); // no file ID, offset or size
  m_pFileName = CopyName(fileName);
  m_sourceID = sourceID;
  m_codecID = codecID;
  SetLocation(kSndSourceLocationFile);
  m_flags |= (flagA ? kSndSourceFileFlagA : 0) | (flagB ? kSndSourceFlagFileCompany : 0) | kSndSourceIsSet;
}

void CSndSource::SetSourcePlugin(SndUniqueID effectID) {
  Clear(); // no file ID, offset or size
  m_sourceID = effectID;
  m_codecID = kSndSourceNone;
  SetLocation(kSndSourceLocationPlugin);
  m_flags |= kSndSourceFileFlagA | kSndSourceIsSet;
}

CSndSource* CSndSource::Clone() const {
  auto* const copy = SndNew<CSndSource>(g_DefaultPoolId);
  if (copy == nullptr) {
    return nullptr;
  }
  // Preparations are not copied: the clone has taken none, so its UnPrepareData gives nothing back
  // until it prepares for itself. Memory media are shared by pointer.
  copy->m_sourceID = m_sourceID;
  copy->m_fileID = m_fileID;
  copy->m_offset = m_offset;
  copy->m_size = m_size;
  copy->m_flags = m_flags;
  copy->m_pMemory = m_pMemory;
  copy->m_codecID = m_codecID;
  // The copy gets a name of its own: sharing it would free it twice.
  if (m_pFileName != nullptr) {
    copy->m_pFileName = CopyName(m_pFileName);
    if (copy->m_pFileName == nullptr) {
      // The clone's name is null at this point, so deleting it leaves the original's name alone.
      SndDelete(g_DefaultPoolId, copy);
      return nullptr;
    }
  }
  return copy;
}

SndSourceMediaInfo CSndSource::MediaInfo() const {
  return {m_sourceID, m_fileID, m_offset, m_size, m_flags};
}

void CSndSource::GetDataPtr(const uint8_t*& data, uint32_t& size, CSndUsageSlot*& slot) const {
  slot = nullptr;
  // Media in memory come before the bank manager and take no reference or slot.
  if (m_pMemory != nullptr) {
    data = static_cast<const uint8_t*>(m_pMemory);
    size = m_size;
    return;
  }
  const SndSourceMediaCalls* const media = SndGetSourceMedia();
  data = nullptr;
  size = 0;
  if (media != nullptr && media->getMedia != nullptr) {
    data = media->getMedia(m_sourceID, size, slot);
  }
  // Whatever the call left in size and slot is wiped when there are no data, so callers can rely
  // on null, 0 and null together.
  if (data == nullptr) {
    size = 0;
    slot = nullptr;
  }
}

void CSndSource::ReleaseDataPtr() const {
  const SndSourceMediaCalls* const media = SndGetSourceMedia();
  // Makes the same choice as GetDataPtr from the present fields, so the source must not change
  // between the two calls.
  if (m_pMemory == nullptr && media != nullptr && media->releaseMedia != nullptr) {
    media->releaseMedia(m_sourceID);
  }
}

SNDRESULT CSndSource::PrepareData() {
  // Nothing is taken, and nothing is given back for it.
  if (m_size == 0 || m_pMemory != nullptr) {
    return SND_Success;
  }
  const SndSourceMediaCalls* const media = SndGetSourceMedia();
  if (media == nullptr || media->prepareMedia == nullptr) {
    return SND_Fail;
  }
  const SNDRESULT result = media->prepareMedia(MediaInfo());
  if (result != SND_Success) {
    return result;
  }
  if (!m_prepared.Append(m_sourceID, 1)) {
    // A preparation that cannot be recorded is undone at once, since UnPrepareData would have no
    // ID to give back for it.
    if (media->unprepareMedia != nullptr) {
      media->unprepareMedia(m_sourceID);
    }
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

void CSndSource::UnPrepareData() {
  if (m_prepared.Empty()) {
    return;
  }
  const uint32_t last = m_prepared.Count() - 1;
  // Last in, first out: after preparing medium 7 and, once the source has changed, medium 9, the
  // first undoing gives back 9 and the second 7.
  const SndUniqueID taken = m_prepared[last];
  m_prepared.Erase(last);
  if (m_prepared.Empty()) {
    m_prepared.Term(); // a source without preparations holds no block
  }
  const SndSourceMediaCalls* const media = SndGetSourceMedia();
  if (media != nullptr && media->unprepareMedia != nullptr) {
    media->unprepareMedia(taken);
  }
}
