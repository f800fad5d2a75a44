#pragma once

class CRetiree;
class IRetireeRemovalListener;

// The one notice sent when a retiree leaves the world: its destructor sends it first,
// whoever removes it. Subscribing twice keeps one entry. A listener may unsubscribe
// itself (or another) and subscribe others while the notice goes out: one unsubscribed
// before its turn is not called.

void SubscribeRetireeRemoval(IRetireeRemovalListener* listener);
void UnsubscribeRetireeRemoval(IRetireeRemovalListener* listener);
bool IsSubscribedToRetireeRemoval(const IRetireeRemovalListener* listener);
void NotifyRetireeRemoved(const CRetiree& retiree);
