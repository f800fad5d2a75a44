#include "engine/core/CEventSystem.h"

#include <cstdio>

CEventSystem* CEventSystem::GetInstance() {
  static CEventSystem system;
  return &system;
}

void CEventSystem::RegisterListener(std::int32_t type, IListener* listener) {
  if (listener == nullptr || IsRegistered(type, listener)) {
    return;
  }
  // A new entry goes behind the others of its type, so registration order holds.
  try {
    listeners_.emplace(type, Registration{listener, false, delivery_, 0});
    noRoomReported_ = false;
  } catch (const CPoolBadAlloc&) {
    // The object that asked is being built or is in its update: raising out of it
    // would end the game. It goes on without hearing this type.
    ReportNoRoom("a listener of", type);
  }
}

void CEventSystem::UnregisterListener(std::int32_t type, IListener* listener) {
  if (listener == nullptr) {
    return;
  }
  const auto [first, last] = listeners_.equal_range(type);
  for (auto it = first; it != last; ++it) {
    Registration& entry = it->second;
    if (entry.listener == listener && !entry.left) {
      if (dispatching_ > 0) {
        entry.left = true;
        hasLeft_ = true;
      } else {
        listeners_.erase(it);
      }
      return;
    }
  }
}

bool CEventSystem::IsRegistered(std::int32_t type, const IListener* listener) const {
  if (listener == nullptr) {
    return false;
  }
  const auto [first, last] = listeners_.equal_range(type);
  for (auto it = first; it != last; ++it) {
    if (it->second.listener == listener && !it->second.left) {
      return true;
    }
  }
  return false;
}

void CEventSystem::PostEvent(std::int32_t type, std::uintptr_t data) {
  // Delivered events stay in the queue until the dispatch ends, so this also bounds
  // how many events one dispatch delivers.
  if (queue_.size() >= kMaxQueuedEvents) {
    if (!refusalReported_) {
      refusalReported_ = true;
      std::fprintf(stderr,
                   "quillmere: more than %zu events queued in one frame (listeners that keep posting "
                   "in answer to each other); event %d and those after it are dropped\n",
                   kMaxQueuedEvents, static_cast<int>(type));
    }
    return;
  }
  try {
    const std::size_t room = queue_.capacity();
    queue_.push_back(GameEvent{type, data});
    // Only a push that took new room shows that the pool serves again.
    if (queue_.capacity() != room) {
      noRoomReported_ = false;
    }
  } catch (const CPoolBadAlloc&) {
    ReportNoRoom("", type);
  }
}

void CEventSystem::ReportNoRoom(const char* what, std::int32_t type) {
  if (noRoomReported_) {
    return;
  }
  noRoomReported_ = true;
  std::fprintf(stderr, "quillmere: no room in the game's memory for %s%sevent %d; it is left out\n", what,
               what[0] != '\0' ? " " : "", static_cast<int>(type));
}

bool CEventSystem::Deliver(const GameEvent& event) {
  const std::uint64_t delivery = ++delivery_;
  // The end of the range is looked up again after every call: a listener registered
  // by a handler for this type joins the end and is reached in this delivery, unless
  // it is one that this delivery has called already and that left and came back.
  for (auto it = listeners_.lower_bound(event.type); it != listeners_.end() && it->first == event.type;
       ++it) {
    Registration& entry = it->second;
    if (entry.left) {
      continue;
    }
    IListener* const listener = entry.listener;
    if (entry.joinedIn == delivery && ServedInThisDelivery(event.type, listener)) {
      continue;
    }
    // Before the call: the handler may leave, which keeps the entry until the dispatch
    // ends.
    entry.servedIn = delivery;
    const std::uint32_t generation = clearGeneration_;
    listener->HandleEvent(event);
    if (clearGeneration_ != generation) {
      return false;
    }
  }
  return true;
}

bool CEventSystem::ServedInThisDelivery(std::int32_t type, const IListener* listener) const {
  const auto [first, last] = listeners_.equal_range(type);
  for (auto it = first; it != last; ++it) {
    if (it->second.listener == listener && it->second.servedIn == delivery_) {
      return true;
    }
  }
  return false;
}

void CEventSystem::DispatchEvents() {
  if (dispatching_ > 0) {
    return; // a handler asking for a dispatch is already inside one
  }
  ++dispatching_;
  bool dropped = false;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    // A copy: handlers may post, which can move the queue's storage.
    const GameEvent event = queue_[i];
    if (!Deliver(event)) {
      dropped = true;
      break;
    }
  }
  // After a drop the queue holds only what was posted since (a state entered by the
  // handler may post already): that belongs to the next frame.
  if (!dropped) {
    queue_.clear();
    refusalReported_ = false;
  }
  --dispatching_;
  EraseUnregistered();
}

void CEventSystem::ClearQueue() {
  queue_.clear();
  refusalReported_ = false;
  ++clearGeneration_;
}

void CEventSystem::EraseUnregistered() {
  if (!hasLeft_) {
    return;
  }
  std::erase_if(listeners_, [](const auto& entry) { return entry.second.left; });
  hasLeft_ = false;
}
