#pragma once

#include "engine/math/CMatrix.h"

#include <vector>

// One joint of a pose: its local matrix, the combined matrix worked out from it, and
// its place in the hierarchy. Parent and child links point at nodes of the same list.
class CAnimationNode {
public:
  CAnimationNode();
  CAnimationNode(const CAnimationNode&) = default;
  CAnimationNode& operator=(const CAnimationNode&) = default;
  virtual ~CAnimationNode() = default;

  CAnimationNode* parent = nullptr;
  std::vector<CAnimationNode*> children;
  CMatrix combined;
  CMatrix local;
  bool flag = true;
};

class CAnimationFrame : public CAnimationNode {
public:
  CAnimationFrame() = default;
};
