#include "sound/music/engine/CSndMusicCtx.h"

#include "sound/core/engine/SndPoolNew.h"
#include "sound/music/engine/CSndMusicRenderer.h"

void CSndChildCtx::Connect(CSndMusicCtx& parent) {
  m_pParent = &parent;
  parent.AddChild(*this);
  parent.AddRef();
}

void CSndChildCtx::Disconnect() {
  CSndMusicCtx* const parent = m_pParent;
  if (parent == nullptr) {
    return;
  }
  parent->RemoveChild(*this);
  m_pParent = nullptr;
  parent->Release();
}

CSndMusicCtx::CSndMusicCtx(CSndMusicCtx* parent) : m_pParentCtx(parent) {}

SNDRESULT CSndMusicCtx::Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams) {
  if (m_pParentCtx != nullptr) {
    m_pMusicRoot = m_pParentCtx->GetMusicRoot();
    Connect(*m_pParentCtx);
    return SND_Success;
  }
  CSndMusicRenderer* const renderer = CSndMusicRenderer::Get();
  return renderer != nullptr ? renderer->AddTopLevelContext(*this, userParams, gameObj) : SND_Fail;
}

void CSndMusicCtx::Release() {
  if (m_refCount == 0 || --m_refCount != 0) {
    return;
  }
  if (m_pParentCtx == nullptr) {
    if (CSndMusicRenderer* const renderer = CSndMusicRenderer::Get()) {
      static_cast<void>(renderer->RemoveTopLevelContext(*this));
    }
  } else {
    Disconnect();
  }
  SndDelete(g_DefaultPoolId, this);
}

int32_t CSndMusicCtx::GetDelayedStateChange(uint32_t /*stateGroupID*/, CSndScheduledItem*& item) {
  item = nullptr;
  return 0;
}

bool CSndMusicCtx::ScheduleStateChange(CSndScheduledItem* /*item*/, int32_t /*delay*/,
                                       SndPendingStateChange& /*change*/) {
  return false;
}

void CSndMusicCtx::AddChild(CSndChildCtx& child) {
  child.m_pNextSibling = m_pFirstChild;
  m_pFirstChild = &child;
}

void CSndMusicCtx::RemoveChild(CSndChildCtx& child) {
  for (CSndChildCtx** link = &m_pFirstChild; *link != nullptr; link = &(*link)->m_pNextSibling) {
    if (*link == &child) {
      *link = child.m_pNextSibling;
      child.m_pNextSibling = nullptr;
      return;
    }
  }
}
