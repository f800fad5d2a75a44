#pragma once
// What a parent music context sees of each of its children: child contexts and the
// music playback instances of its clips.

#include <cstdint>

class CSndMusicCtx;

class CSndChildCtx {
public:
  CSndChildCtx() = default;
  CSndChildCtx(const CSndChildCtx&) = delete;
  CSndChildCtx& operator=(const CSndChildCtx&) = delete;

  virtual void OnPlayed(uint32_t startOffset) = 0;
  // `frameOffset`: the sample of the frame at which it stops, -1 for now.
  virtual void OnStopped(int32_t frameOffset) = 0;
  virtual void OnPaused() = 0;
  virtual void OnResumed() = 0;
  // The ratio the context `key` imposes on everything below it.
  virtual void SetPBIFade(const void* key, float ratio) = 0;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
  virtual ~CSndChildCtx() = default;

  // Joins the head of the parent's children; the parent gains a reference.
  void Connect(CSndMusicCtx& parent);
  // Leaves the parent's children and releases the parent; nothing when not connected.
  void Disconnect();

  CSndMusicCtx* GetParent() const { return m_pParent; }
  CSndChildCtx* GetNextSibling() const { return m_pNextSibling; }

private:
  friend class CSndMusicCtx;
  CSndMusicCtx* m_pParent = nullptr;
  CSndChildCtx* m_pNextSibling = nullptr;
};
