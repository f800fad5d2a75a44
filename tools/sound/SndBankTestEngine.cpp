/*
 * Sets up the engine parts a bank load needs and points the engine's globals at them. The
 * constructor works from the memory manager up to the managers, and the destructor takes them down
 * in the opposite direction. StartManagers and StopManagers can be called in between to replace
 * the managers while the pool and the object index stay.
 */
#include "tools/sound/SndBankTestEngine.h"

#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/syncs/SndMathTables.h"

namespace quill::tools {

SndBankTestEngine::SndBankTestEngine(uint32_t poolSize) {
  const SndMemSettings settings{20};
  if (SND::MemoryMgr::Init(&settings) != SND_Success) {
    return;
  }
  g_DefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, poolSize, 16, kSndPoolMallocMemory, 0);
  // Each step runs only if those before it succeeded, and a failure here also keeps StartManagers
  // below from running.
  m_ok = g_DefaultPoolId != kSndInvalidPoolId && SndMathTables::Init(333, 333, 255) == SND_Success &&
         index.Init() == SND_Success;
  g_pIndex = &index;
  g_pBankMgr = &bankMgr;
  m_ok = m_ok && StartManagers();
}

SndBankTestEngine::~SndBankTestEngine() {
  StopManagers();
  g_pBankMgr = nullptr;
  // Terminated by hand, as members are destroyed only after this body, when the memory manager is
  // already gone.
  bankMgr.Term();
  g_pIndex = nullptr;
  index.Term();
  SndMathTables::Term();
  SND::MemoryMgr::Term();
  g_DefaultPoolId = kSndInvalidPoolId;
}

bool SndBankTestEngine::StartManagers() {
  // Makes a repeated call start from fresh managers instead of initializing over the old ones.
  StopManagers();
  stateMgr = std::make_unique<CSndStateMgr>();
  rtpcMgr = std::make_unique<CSndRTPCMgr>();
  environmentMgr = std::make_unique<CSndEnvironmentsMgr>();
  environmentMgr->Init();
  g_pStateMgr = stateMgr.get();
  g_pRTPCMgr = rtpcMgr.get();
  g_pEnvironmentMgr = environmentMgr.get();
  return stateMgr->Init() == SND_Success && rtpcMgr->Init() == SND_Success;
}

void SndBankTestEngine::StopManagers() {
  // The globals are cleared first, so that none points at a manager being destroyed.
  g_pStateMgr = nullptr;
  g_pRTPCMgr = nullptr;
  g_pEnvironmentMgr = nullptr;
  stateMgr.reset();
  rtpcMgr.reset();
  environmentMgr.reset();
  // Kept aside so that the handler is in place again whatever Term does to it.
  const SndExternalBankHandler handler = bankMgr.GetExternalBankHandler();
  bankMgr.Term();
  bankMgr.SetExternalBankHandler(handler);
}

uint32_t SndBankTestEngine::PoolUsed() const {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  return info.used;
}

uint32_t SndBankTestEngine::IndexCount() {
  uint32_t count = 0;
  for (uint32_t t = 0; t < kSndNumIndexTables; ++t) {
    count += index.GetTable(static_cast<SndIndexTable>(t)).GetCount();
  }
  return count;
}

} // namespace quill::tools
