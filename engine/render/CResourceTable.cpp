/*
 * Works on one pool-backed vector in which position is identity: bounds-checked access, appending,
 * and linear searches by name or by address.
 */
#include "engine/render/CResourceTable.h"

#include "platform/system/StringUtil.h"

IVideoResource* CResourceTable::Get(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  return entries_[static_cast<std::size_t>(index)].get();
}

std::int32_t CResourceTable::Append(std::unique_ptr<IVideoResource> resource) {
  // With the slot reserved first, the push_back below has no need to grow the vector.
  if (!ReserveOne()) {
    return -1;
  }
  entries_.push_back(std::move(resource));
  return Count() - 1;
}

std::int32_t CResourceTable::FindIgnoringCase(std::string_view name) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    if (plat::EqualsIgnoreCase(entries_[static_cast<std::size_t>(i)]->FileName(), name)) {
      return i;
    }
  }
  return -1;
}

// Compares addresses, not names: another object with the same file name does not count.
bool CResourceTable::Holds(const IVideoResource& resource) const {
  for (const auto& entry : entries_) {
    if (entry.get() == &resource) {
      return true;
    }
  }
  return false;
}

void CResourceTable::DropUse(std::int32_t index) {
  if (index > 0 && index < Count()) {
    entries_[static_cast<std::size_t>(index)]->useCount -= 1;
  }
}
