#pragma once
// The engine as a bank load finds it, for the tests, fuzzing and benchmarks of the bank
// reader: the memory manager with a default pool, the lookup tables, the object index,
// a bank manager that is never started (its bank-name map and hooks only), and the
// managers that chunks fill, which can be stopped and started afresh so that what a
// load left behind shows in the pool.

#include <cstdint>
#include <memory>

#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/core/syncs/CSndStateMgr.h"

namespace quill::tools {

class SndBankTestEngine {
public:
  // Sets everything up with a default pool of `poolSize` bytes; Ok() tells whether it worked.
  explicit SndBankTestEngine(uint32_t poolSize = 16 << 20);
  ~SndBankTestEngine();
  SndBankTestEngine(const SndBankTestEngine&) = delete;
  SndBankTestEngine& operator=(const SndBankTestEngine&) = delete;

  bool Ok() const { return m_ok; }

  // False when a manager's Init fails.
  bool StartManagers();
  // Frees all they hold, and the bank-name map; the external bank handler stays.
  void StopManagers();

  uint32_t PoolUsed() const;
  uint32_t IndexCount();

  CSndIndex index;
  CSndBankMgr bankMgr;
  std::unique_ptr<CSndStateMgr> stateMgr;
  std::unique_ptr<CSndRTPCMgr> rtpcMgr;
  std::unique_ptr<CSndEnvironmentsMgr> environmentMgr;

private:
  bool m_ok = false;
};

} // namespace quill::tools
