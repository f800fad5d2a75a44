#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/render/IVideoResource.h"

#include <cstdint>
#include <memory>
#include <string_view>

// The video manager's table of GPU resources: the position of an entry is its resource
// index. Entries are only ever appended and live for the whole run.
class CResourceTable {
public:
  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  // Null outside the table.
  IVideoResource* Get(std::int32_t index) const;
  // Room for one more entry, taken from the pool now; false when the pool cannot give it.
  // A resource is made only once its place is sure: the table's growth raising out of a
  // load went up through the object that asked and the game's loop.
  bool ReserveOne() { return PoolReserveOne(entries_); }
  // The new entry's index; -1, the resource gone, when the table has no room for it
  // (never after ReserveOne).
  std::int32_t Append(std::unique_ptr<IVideoResource> resource);
  // The first entry whose file name equals `name` without regard to case, whatever its
  // kind; -1 when there is none.
  std::int32_t FindIgnoringCase(std::string_view name) const;
  bool Holds(const IVideoResource& resource) const;
  // Index 0 and indices outside the table are left alone: no user gives back a use of
  // the table's first entry.
  void DropUse(std::int32_t index);

private:
  PoolVector<std::unique_ptr<IVideoResource>> entries_;
};
