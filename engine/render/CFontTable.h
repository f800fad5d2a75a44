#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/base/CPoolDeleter.h"
#include "engine/render/CFontRecord.h"

#include <cstdint>
#include <string_view>

class IResourceContext;

// The video manager's bitmap fonts: the position of a font is its font index.
class CFontTable {
public:
  std::int32_t Count() const { return static_cast<std::int32_t>(fonts_.size()); }
  // Null outside the table.
  CFontRecord* Get(std::int32_t index) const;
  // A font already there (its file name compared without regard to case) gains a use;
  // otherwise the file is read and its page texture requested through `context`. -1
  // when a name is too long, the file cannot be read or is not a font, or the pool has no
  // room for the font's record or its place in the table. The caller
  // holds "renderLock".
  std::int32_t Load(IResourceContext& context, std::string_view fontFile, std::string_view textureFile);

private:
  PoolVector<PoolPtr<CFontRecord>> fonts_;
};
