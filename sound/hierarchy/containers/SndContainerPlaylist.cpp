/*
 * Keeps a container's weighted child list and the memory of a run over it. The list half edits and
 * searches items by ID and sums their weights. The state half owns two bit sets and a history of
 * picks, which InitRandom builds, CopyFrom duplicates and Term releases. InitRandom or a copy from
 * an initialised state must come before the bit accessors, which read the sets without a null
 * check.
 */
#include "sound/hierarchy/containers/SndContainerPlaylist.h"

#include <algorithm>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"

namespace {

constexpr uint32_t kItemGrowth = 8;
// Length() and Index() give 16-bit values, so a longer list would wrap its count to 0.
constexpr uint32_t kMaxItems = 0xFFFF;

} // namespace

bool SndContainerPlaylist::Add(SndUniqueID id, uint8_t weight) {
  if (m_items.Count() >= kMaxItems) {
    return false;
  }
  return m_items.Append(Item{id, weight}, kItemGrowth);
}

void SndContainerPlaylist::Remove(SndUniqueID id) {
  for (uint32_t i = 0; i < m_items.Count();) {
    if (m_items[i].id == id) {
      // The next item now sits at i, so i stays: removing 7 from 7, 7, 9 erases twice at 0, then
      // steps past 9.
      m_items.Erase(i);
    } else {
      ++i;
    }
  }
}

bool SndContainerPlaylist::Exists(SndUniqueID id) const {
  uint16_t index = 0;
  return Index(id, index);
}

bool SndContainerPlaylist::Index(SndUniqueID id, uint16_t& index) const {
  for (uint32_t i = 0; i < m_items.Count(); ++i) {
    if (m_items[i].id == id) {
      index = static_cast<uint16_t>(i);
      return true;
    }
  }
  return false;
}

uint32_t SndContainerPlaylist::TotalWeight() const {
  uint32_t total = 0;
  for (uint32_t i = 0; i < m_items.Count(); ++i) {
    total += GetWeight(static_cast<uint16_t>(i));
  }
  return total;
}

bool SndPlaylistState::InitRandom(uint16_t length, uint32_t total, uint16_t avoidRepeat) {
  Term();
  // Rounded up plus one spare word: 33 items take 3 words, and an empty playlist still gets 1.
  // CopyFrom and ClearPlayed repeat this formula and must change with it.
  const uint32_t words = (uint32_t{length} + 31) / 32 + 1;
  m_played = static_cast<uint32_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, words * sizeof(uint32_t)));
  m_excluded = static_cast<uint32_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, words * sizeof(uint32_t)));
  if (m_played == nullptr || m_excluded == nullptr) {
    Term();
    return false;
  }
  std::memset(m_played, 0, words * sizeof(uint32_t));
  std::memset(m_excluded, 0, words * sizeof(uint32_t));
  m_bits = length;
  totalWeight = total;
  remainingWeight = total;
  remainingCount = length;
  cycleCount = length;
  const uint32_t capacity = std::min<uint32_t>(avoidRepeat, 4);
  if (capacity != 0 && !history.Reserve(capacity)) {
    Term();
    return false;
  }
  return true;
}

bool SndPlaylistState::CopyFrom(const SndPlaylistState& other) {
  if (&other == this) {
    return true;
  }
  Term();
  CopySequence(other);
  totalWeight = other.totalWeight;
  remainingWeight = other.remainingWeight;
  remainingCount = other.remainingCount;
  cycleCount = other.cycleCount;
  if (other.m_played != nullptr) {
    const uint32_t bytes = ((uint32_t{other.m_bits} + 31) / 32 + 1) * sizeof(uint32_t);
    m_played = static_cast<uint32_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, bytes));
    m_excluded = static_cast<uint32_t*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, bytes));
    if (m_played == nullptr || m_excluded == nullptr) {
      Term();
      return false;
    }
    std::memcpy(m_played, other.m_played, bytes);
    std::memcpy(m_excluded, other.m_excluded, bytes);
    // Set only once both sets exist, since ClearPlayed sizes its write from it.
    m_bits = other.m_bits;
  }
  if (!other.history.Empty()) {
    if (!history.Reserve(other.history.Count())) {
      Term();
      return false;
    }
    for (const uint16_t index : other.history) {
      static_cast<void>(history.Append(index)); // room reserved above
    }
  }
  return true;
}

void SndPlaylistState::ClearPlayed() {
  if (m_played != nullptr) {
    // The exclusions stay, so a new cycle still honours them.
    std::memset(m_played, 0, ((uint32_t{m_bits} + 31) / 32 + 1) * sizeof(uint32_t));
  }
}

void SndPlaylistState::Term() {
  if (m_played != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_played);
    // Nulled so that the destructor, running after a failed InitRandom, does not free it again.
    m_played = nullptr;
  }
  if (m_excluded != nullptr) {
    SND::MemoryMgr::Free(g_DefaultPoolId, m_excluded);
    m_excluded = nullptr;
  }
  history.Term();
  m_bits = 0;
}
