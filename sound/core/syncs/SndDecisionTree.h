#pragma once
// The decision tree of a dialogue event: one level per argument, each node's children
// consecutive and sorted by key, key 0 the default branch that matches anything. A leaf
// names the audio node to play.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndDecisionTree {
  static constexpr uint32_t kNodeBytes = 12;

  // The audio node chosen for the arguments, 0 when nothing matched, the probability
  // test failed, or the count is not the depth.
  SndUniqueID ResolveDialogueEvent(const uint32_t* arguments, uint32_t count) const;

  // Checks that every child range of every inner node lies inside the tree and that no
  // node is reached twice, so that resolution can neither read past the tree nor loop.
  // SND_BadMediaHeader when it does not hold, SND_InsufficientMemory when the check has
  // no memory.
  [[nodiscard]] SNDRESULT Validate() const;

  // Puts the children of every inner node of `tree`, the event's own copy of a tree that
  // Validate has passed, in ascending key order, keeping the order of equal keys.
  // Resolution searches them by halving and takes the default branch from the front, yet
  // banks made elsewhere need not list them so. SND_InsufficientMemory when the sort has
  // no memory; the tree is then left as it was.
  [[nodiscard]] SNDRESULT SortChildren(uint8_t* tree) const;

  uint32_t NodeCount() const { return m_uTreeSize / kNodeBytes; }

  uint32_t m_uDepth = 0;
  const uint8_t* m_pTree = nullptr; // a copy owned by the dialogue event
  uint32_t m_uTreeSize = 0;
  uint8_t m_uProbability = 100;
  uint8_t m_uMode = 0; // 0 best match, else weighted random

private:
  struct Node {
    uint32_t key;
    uint32_t payload; // first child and child count for inner nodes; the audio node ID for leaves
    uint16_t weight;
    uint16_t probability;
  };
  Node ReadNode(uint32_t index) const;
  // Walks the inner nodes level by level and hands `visit` each one's child range (first,
  // count) once the range is known to lie inside the tree and to belong to no other node;
  // the range may be reordered by the visit before its nodes are read as parents.
  template <class Visit> SNDRESULT WalkChildRanges(Visit&& visit) const;
  static uint32_t FirstChild(const Node& node) { return node.payload & 0xFFFF; }
  static uint32_t ChildCount(const Node& node) { return node.payload >> 16; }
  // The first child with that key, searched by halving; -1 when none.
  int32_t FindChild(const Node& parent, uint32_t key) const;
  int32_t ResolvePath(const uint32_t* arguments) const;
  int32_t ResolvePathWeighted(const uint32_t* arguments) const;
  SndUniqueID ApplyProbability(int32_t leaf) const;
};
