#pragma once
// The base of the actions that may spare a list of elements: stop, pause, resume, the
// value actions, seek and effect bypass.

#include <cstdint>

#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/SndElementIDList.h"
#include "sound/core/memory/SndPoolArray.h"

class CSndActionExcept : public CSndAction {
public:
  // Each class carries out its own; the base refuses.
  SNDRESULT Execute(SndPendingAction& record) override;

  // Appends the ID unless it is listed; SND_Fail when the list cannot grow.
  virtual SNDRESULT AddException(SndUniqueID id);
  virtual void RemoveException(SndUniqueID id);
  // Keeps the block.
  virtual void ClearExceptions();
  // A count, then that many IDs, the list made exactly that long. SND_Fail for a count
  // the item cannot hold or a list that cannot be made.
  SNDRESULT SetExceptParams(plat::ByteReader& reader) override;

  // Valid until the list changes.
  SndElementIDList GetExceptions() const { return {m_exceptions.begin(), m_exceptions.Count()}; }

protected:
  using CSndAction::CSndAction;

private:
  static constexpr uint32_t kGrowth = 8;

  SndPoolArray<SndUniqueID> m_exceptions;
};
