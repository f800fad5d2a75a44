#pragma once
// The base of the actions that change what plays with a fade: stop, pause, resume and
// the value actions. Their block: the fade with its range and curve, the class's
// specific block, the exception list.

#include <cstdint>

#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/hierarchy/actions/CSndActionExcept.h"

class CSndActionActive : public CSndActionExcept {
public:
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;

  // Handed to the resume of the instances: the master resume of resume actions, false
  // for the others.
  bool GetFlag() const { return m_bFlag; }

protected:
  using CSndActionExcept::CSndActionExcept;

  // The node's result, SND_IdNotFound when the target is not loaded.
  SNDRESULT ExecOnTarget(SndNodeActionKind kind, CSndRegisteredObj* gameObj);
  // The dynamic sequences, then the master bus and the master motion bus.
  void ExecOnAll(SndNodeActionKind kind, CSndRegisteredObj* gameObj);
  // The master buses with the exception list; dynamic sequences are not told.
  void ExecOnAllExcept(SndNodeActionKind kind, CSndRegisteredObj* gameObj);

  bool m_bFlag = false;
};
