/*
 * Starts a joint's matrices as identities, so an unposed joint adds no transform.
 */
#include "engine/render/CAnimationFrame.h"

CAnimationNode::CAnimationNode() {
  combined.SetIdentity();
  local.SetIdentity();
}
