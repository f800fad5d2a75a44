/*
 * Enters a tracked object in its device's table as it is built and takes it out as it is
 * destroyed.
 */
#include "platform/gfx/headless/HeadlessResource.h"

#include "platform/gfx/headless/HeadlessDevice.h"

#include <utility>

namespace plat::gfx {

HeadlessResource::HeadlessResource(HeadlessDevice* owner, Pool pool, std::string label, bool tracked)
    : owner_(owner), id_(owner->NextObjectId()), pool_(pool), label_(std::move(label)), tracked_(tracked) {
  if (tracked_) {
    owner_->Track(this);
  }
}

HeadlessResource::~HeadlessResource() {
  // Orphan() clears owner_, so an object that outlives its device skips the table.
  if (tracked_ && owner_ != nullptr) {
    owner_->Untrack(this);
  }
}

} // namespace plat::gfx
