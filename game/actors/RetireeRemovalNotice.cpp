#include "game/actors/RetireeRemovalNotice.h"

#include "game/actors/IRetireeRemovalListener.h"

#include <algorithm>
#include <vector>

namespace {

struct Subscribers {
  // A null entry is one unsubscribed while a notice was going out; it is dropped once
  // the outermost notice is over, so that no index in use moves.
  std::vector<IRetireeRemovalListener*> listeners;
  int notifying = 0;
};

Subscribers& TheSubscribers() {
  static Subscribers subscribers;
  return subscribers;
}

} // namespace

void SubscribeRetireeRemoval(IRetireeRemovalListener* listener) {
  if (listener == nullptr || IsSubscribedToRetireeRemoval(listener)) {
    return;
  }
  TheSubscribers().listeners.push_back(listener);
}

void UnsubscribeRetireeRemoval(IRetireeRemovalListener* listener) {
  Subscribers& subscribers = TheSubscribers();
  auto& list = subscribers.listeners;
  const auto found = std::find(list.begin(), list.end(), listener);
  if (listener == nullptr || found == list.end()) {
    return;
  }
  if (subscribers.notifying > 0) {
    *found = nullptr;
  } else {
    list.erase(found);
  }
}

bool IsSubscribedToRetireeRemoval(const IRetireeRemovalListener* listener) {
  const auto& list = TheSubscribers().listeners;
  return listener != nullptr && std::find(list.begin(), list.end(), listener) != list.end();
}

void NotifyRetireeRemoved(const CRetiree& retiree) {
  Subscribers& subscribers = TheSubscribers();
  ++subscribers.notifying;
  // By index: a listener may subscribe another while this runs, which can move the
  // vector's storage.
  for (std::size_t i = 0; i < subscribers.listeners.size(); ++i) {
    if (IRetireeRemovalListener* const listener = subscribers.listeners[i]) {
      listener->OnRetireeRemoved(retiree);
    }
  }
  if (--subscribers.notifying == 0) {
    auto& list = subscribers.listeners;
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  }
}
