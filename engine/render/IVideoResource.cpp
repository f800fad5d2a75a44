/*
 * Gives each resource its id from one process-wide counter, stores its file name in a fixed buffer
 * and words device refusals.
 */
#include "engine/render/IVideoResource.h"

#include "platform/system/StringUtil.h"

#include <string>

namespace {

std::int32_t g_nextResourceId = 0;

} // namespace

IVideoResource::IVideoResource(IResourceContext& context, VideoResourceKind kind)
    : context_(&context), id_(g_nextResourceId++), kind_(kind) {}

bool IVideoResource::SetFileName(std::string_view name) {
  // One place is for the terminator: 99 characters fit, 100 are refused and clear any earlier
  // name.
  if (name.size() >= kMaxFileName) {
    fileName_[0] = '\0';
    return false;
  }
  plat::CopyTruncated(fileName_, kMaxFileName, name);
  return true;
}

std::int32_t PeekNextVideoResourceId() {
  return g_nextResourceId;
}

std::string DeviceRefusalReason(plat::gfx::GfxResult result) {
  return "the graphics device cannot make it (" + std::string(plat::gfx::GfxResultText(result)) + ")";
}
