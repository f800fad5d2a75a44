#pragma once
// The playlist of a random/sequence container and the states in which a container
// remembers where it stands in it: one per game object, one for all game objects, and
// one per run of continuous play.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/memory/SndPoolArray.h"

// The children in playing order, each with its weight. A sequence playlist weighs every
// item 50 whatever it is told.
class SndContainerPlaylist {
public:
  static constexpr uint8_t kDefaultWeight = 50;

  explicit SndContainerPlaylist(bool sequence) : m_sequence(sequence) {}
  ~SndContainerPlaylist() { m_items.Term(); }
  SndContainerPlaylist(const SndContainerPlaylist&) = delete;
  SndContainerPlaylist& operator=(const SndContainerPlaylist&) = delete;

  bool IsSequence() const { return m_sequence; }
  uint16_t Length() const { return static_cast<uint16_t>(m_items.Count()); }
  SndUniqueID ID(uint16_t index) const { return m_items[index].id; }
  // False when the list cannot grow or already holds 65535 items.
  bool Add(SndUniqueID id, uint8_t weight);
  // Every item with that ID; the later ones move down.
  void Remove(SndUniqueID id);
  void RemoveAll() { m_items.Clear(); }
  bool Exists(SndUniqueID id) const;
  bool Index(SndUniqueID id, uint16_t& index) const;
  uint8_t GetWeight(uint16_t index) const { return m_sequence ? kDefaultWeight : m_items[index].weight; }
  void SetWeight(uint16_t index, uint8_t weight) {
    if (!m_sequence) {
      m_items[index].weight = weight;
    }
  }
  uint32_t TotalWeight() const;

private:
  struct Item {
    SndUniqueID id;
    uint8_t weight;
  };
  const bool m_sequence;
  SndPoolArray<Item> m_items;
};

// Where a run over the playlist stands. The sequence part is the index last played
// (-1 before the first) and the direction; the random part counts what may still be
// picked in this cycle and keeps the picks that the avoid-repeat rule excludes.
class SndPlaylistState {
public:
  SndPlaylistState() = default;
  ~SndPlaylistState() { Term(); }
  SndPlaylistState(const SndPlaylistState&) = delete;
  SndPlaylistState& operator=(const SndPlaylistState&) = delete;

  // The random part for a playlist of `length` items: every item may be picked,
  // `totalWeight` in all. False when the bit sets or the history cannot be made.
  bool InitRandom(uint16_t length, uint32_t totalWeight, uint16_t avoidRepeat);
  // A whole copy of `other`, both parts; false (this state emptied) when the bit sets or
  // the history cannot be made.
  [[nodiscard]] bool CopyFrom(const SndPlaylistState& other);
  // Copies the sequence part only.
  void CopySequence(const SndPlaylistState& other) {
    forward = other.forward;
    index = other.index;
  }

  // Sequence part.
  uint8_t forward = 1;
  int32_t index = -1;

  // Random part.
  uint32_t totalWeight = 0;
  uint32_t remainingWeight = 0;
  uint16_t remainingCount = 0;
  uint16_t cycleCount = 0;
  SndPoolArray<uint16_t> history; // oldest first

  bool IsPlayed(uint16_t i) const { return TestBit(m_played, i); }
  bool IsExcluded(uint16_t i) const { return TestBit(m_excluded, i); }
  void SetPlayed(uint16_t i, bool on) { SetBit(m_played, i, on); }
  void SetExcluded(uint16_t i, bool on) { SetBit(m_excluded, i, on); }
  void ClearPlayed();
  uint16_t BitCount() const { return m_bits; }

private:
  void Term();
  static bool TestBit(const uint32_t* bits, uint16_t i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
  static void SetBit(uint32_t* bits, uint16_t i, bool on) {
    if (on) {
      bits[i >> 5] |= 1u << (i & 31);
    } else {
      bits[i >> 5] &= ~(1u << (i & 31));
    }
  }

  uint32_t* m_played = nullptr;
  uint32_t* m_excluded = nullptr;
  uint16_t m_bits = 0;
};

// How many passes a continuous run has left.
struct SndLoopRecord {
  uint16_t count = 1;
  uint8_t flags = 0; // bit 0 looping, bit 1 infinite

  static constexpr uint8_t kLooping = 0x1;
  static constexpr uint8_t kInfinite = 0x2;

  // For a container whose loop count is `loopCount` (0 endless, 1 a single pass).
  static SndLoopRecord FromLoopCount(uint16_t loopCount) {
    SndLoopRecord record;
    const bool looping = loopCount != 1;
    const bool infinite = loopCount == 0;
    record.flags = static_cast<uint8_t>((looping ? kLooping : 0) | (infinite ? kInfinite : 0));
    record.count = (looping && !infinite) ? loopCount : 1;
    return record;
  }
  // At the end of a pass: false when the run stops here.
  bool NextPass() {
    if ((flags & kLooping) == 0) {
      return false;
    }
    if ((flags & kInfinite) != 0) {
      return true;
    }
    --count;
    return count != 0;
  }
};
