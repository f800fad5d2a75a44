#include "sound/pipeline/CSndMuteMap.h"

namespace {

bool SameKey(const SndMuteKey& a, const SndMuteKey& b) {
  return a.owner == b.owner && (a.flags & 1) == (b.flags & 1);
}

} // namespace

const CSndMuteMap::Entry* CSndMuteMap::Find(const SndMuteKey& key) const {
  for (const Entry& entry : m_entries) {
    if (SameKey(entry.key, key)) {
      return &entry;
    }
  }
  return nullptr;
}

SNDRESULT CSndMuteMap::Set(const SndMuteKey& key, float ratio) {
  for (Entry& entry : m_entries) {
    if (SameKey(entry.key, key)) {
      entry.ratio = ratio;
      return SND_Success;
    }
  }
  return m_entries.Append(Entry{key, ratio}, kGrowBy) ? SND_Success : SND_Fail;
}
