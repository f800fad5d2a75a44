#pragma once
// A loaded bank as the audio thread and what plays its media see it: one reference on
// its memory per source that plays from it, and the bank's own until its unload. The
// bank manager implements it; an unload hands it to the audio thread in message 24,
// whose handler stops what plays of the bank and gives the bank's own reference back.
//
// Declared here rather than with the bank manager so that the audio manager, which the
// bank manager includes, reaches it without including the bank manager.

class ISndBankUsage {
public:
  // Gives back one reference on the bank's memory. The last frees the bank's data and
  // calls the unload's callback, unless `skipCallback`; the bank may be gone afterwards.
  virtual void Release(bool skipCallback) = 0;

protected:
  ~ISndBankUsage() = default;
};
