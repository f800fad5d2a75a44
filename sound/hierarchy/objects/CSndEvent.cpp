/*
 * Builds an event from its bank item and holds a reference on each action it lists until the
 * destructor gives them back. Create does not enter the event in the index; that is left to
 * AddToIndex. The actions must be in their table before the event is read, since an unknown one
 * fails the read.
 */
#include "sound/core/engine/CSndEvent.h"

#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPoolNew.h"

namespace {

class CSndEventObject final : public CSndEvent {
public:
  explicit CSndEventObject(SndUniqueID id) : CSndEvent(id) {}
};

} // namespace

CSndEvent* CSndEvent::Create(SndUniqueID id) {
  return SndNew<CSndEventObject>(g_DefaultPoolId, id);
}

CSndEvent::~CSndEvent() {
  for (CSndAction* action : m_actions) {
    action->Release();
  }
}

uint32_t CSndEvent::AddRef() {
  return g_pIndex->GetTable(SndIndexTable::Events).AddRefObject(*this);
}

uint32_t CSndEvent::Release() {
  return g_pIndex->GetTable(SndIndexTable::Events).ReleaseObject(*this);
}

void CSndEvent::AddToIndex() {
  g_pIndex->GetTable(SndIndexTable::Events).Add(*this);
}

SNDRESULT CSndEvent::ReadFromBank(const uint8_t* data, uint32_t size) {
  plat::ByteReader reader(data, size);
  uint32_t count = 0;
  // The count is held against the bytes left, 4 for each ID, before any memory is reserved, so the
  // reads in the loop go unchecked.
  if (!reader.Skip(4) || !reader.U32(count) || !reader.CanHold(count, 4)) {
    return SND_Fail;
  }
  if (count != 0 && !m_actions.Reserve(m_actions.Count() + count)) {
    return SND_InsufficientMemory;
  }
  CSndIndexItem& actions = g_pIndex->GetTable(SndIndexTable::Actions);
  for (uint32_t i = 0; i < count; ++i) {
    SndUniqueID actionID = 0;
    reader.U32(actionID);
    if (actionID == 0) {
      return SND_InvalidPoolId; // names no action
    }
    auto* const action = static_cast<CSndAction*>(actions.GetPtrAndAddRef(actionID));
    if (action == nullptr) {
      // Actions appended before a failure stay listed with their references: if the third is
      // unknown, the destructor still releases the first two.
      return SND_Fail;
    }
    // Room was made for the whole list, so this cannot fail.
    static_cast<void>(m_actions.Append(action));
  }
  return SND_Success;
}
