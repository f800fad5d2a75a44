#pragma once
// The base of the actions that change what plays with a fade: stop, pause, resume and
// the value actions. Their block: the fade with its range and curve, the class's
// specific block, the exception list.

#include <cstdint>

#include "sound/hierarchy/actions/CSndActionExcept.h"

class CSndActionActive : public CSndActionExcept {
public:
  SNDRESULT SetActionParams(plat::ByteReader& reader) override;

  // Handed to the resume of the instances: the master resume of resume actions, false
  // for the others.
  bool GetFlag() const { return m_bFlag; }

protected:
  using CSndActionExcept::CSndActionExcept;

  bool m_bFlag = false;
};
