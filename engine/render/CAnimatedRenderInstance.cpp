/*
 * Makes a new skinned render instance start out casting a shadow.
 */
#include "engine/render/CAnimatedRenderInstance.h"

CAnimatedRenderInstance::CAnimatedRenderInstance() {
  castsShadow = true;
}
