#pragma once

#include "engine/base/CPoolAllocator.h"
#include "engine/core/GameEvent.h"
#include "engine/core/IListener.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// Listeners per event type and the queue of posted events, dispatched once at the
// start of every frame. Main thread only.
class CEventSystem {
public:
  // Far beyond what a frame of the game posts: only listeners that keep answering each
  // other reach it, and without it their dispatch would never end.
  static constexpr std::size_t kMaxQueuedEvents = 65'536;

  CEventSystem() = default;
  CEventSystem(const CEventSystem&) = delete;
  CEventSystem& operator=(const CEventSystem&) = delete;

  static CEventSystem* GetInstance();

  // Adds the pair unless it is there; a null listener is ignored. Without room in the
  // game's pool the pair is left out, with a message.
  void RegisterListener(std::int32_t type, IListener* listener);
  void UnregisterListener(std::int32_t type, IListener* listener);
  bool IsRegistered(std::int32_t type, const IListener* listener) const;

  // Queued; delivered by the next DispatchEvents. Refused, with a message, while the
  // queue (with what the dispatch under way has delivered) holds kMaxQueuedEvents, and
  // when the game's pool has no room for it.
  void PostEvent(std::int32_t type, std::uintptr_t data);
  // Delivers the queue, oldest first, including events posted by the handlers during
  // this dispatch. A handler that drops the queue (a change of game state) ends the
  // dispatch; events posted after the drop wait for the next one.
  void DispatchEvents();
  void ClearQueue();

  std::size_t QueuedCount() const { return queue_.size(); }

private:
  // One registration. While a dispatch walks the map, unregistering only marks the
  // entry left, so that the walk never stands on an erased node; the marked entries go
  // when the dispatch ends. The delivery numbers keep a listener that leaves and joins
  // again during a delivery from hearing that event twice, or for ever when it rejoins
  // from its own handler.
  struct Registration {
    IListener* listener = nullptr;
    bool left = false;
    std::uint64_t joinedIn = 0; // the delivery under way (or the last one) when it joined
    std::uint64_t servedIn = 0; // the last delivery that called it; 0 for none
  };
  using ListenerMap = std::multimap<std::int32_t, Registration, std::less<std::int32_t>,
                                    CPoolAllocator<std::pair<const std::int32_t, Registration>>>;

  // Returns false when the queue was dropped while delivering.
  bool Deliver(const GameEvent& event);
  // Whether an entry of the type's range for this listener was called in the delivery
  // under way.
  bool ServedInThisDelivery(std::int32_t type, const IListener* listener) const;
  void EraseUnregistered();
  // Said once until the pool serves the event system again (a registration, or an
  // event that grows the queue).
  void ReportNoRoom(const char* what, std::int32_t type);

  ListenerMap listeners_;
  std::vector<GameEvent, CPoolAllocator<GameEvent>> queue_;
  int dispatching_ = 0;
  bool hasLeft_ = false;
  // Counts the deliveries, one per event; the first is 1.
  std::uint64_t delivery_ = 0;
  std::uint32_t clearGeneration_ = 0;
  // Said once until the queue is emptied.
  bool refusalReported_ = false;
  bool noRoomReported_ = false;
};
