#pragma once
// A child of a container in a continuous chain, standing in for what would play: each
// play is logged as its playback instance would keep it (the request, with a reference
// on the chain's list it was handed), and a stop lets the lists go as its instances would.

#include <cstdint>
#include <vector>

#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndNodeActionParams.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/core/engine/SndPoolNew.h"
#include "sound/hierarchy/containers/CSndContinuationList.h"
#include "sound/hierarchy/containers/SndContinuousContext.h"
#include "sound/hierarchy/nodes/CSndParameterNode.h"

namespace quill::test {

// A played item as its playback instance would keep it: the request, with a reference
// on the chain's list.
struct PlayedItem {
  SndUniqueID id = 0;
  SndPlaybackParams params;
  CSndContinuationList* list = nullptr;
  uint32_t listLevels = 0;
};

class ChainChild final : public CSndParameterNode {
public:
  ChainChild(SndUniqueID id, std::vector<PlayedItem>& log) : CSndParameterNode(id), m_log(log) {}
  static ChainChild* Create(SndUniqueID id, std::vector<PlayedItem>& log) {
    auto* const node = SndNew<ChainChild>(g_DefaultPoolId, id, log);
    g_pIndex->GetTable(SndIndexTable::AudioNodes).Add(*node);
    return node;
  }
  uint32_t GetCategory() const override { return 3; }
  void ExecuteAction(const SndNodeActionParams& params) override {
    actions.push_back(params);
    if (params.kind != SndNodeActionKind::Stop) {
      return;
    }
    // What plays of it stops at once: its instances let their lists go.
    for (PlayedItem& item : m_log) {
      if (item.id == GetID() && item.list != nullptr) {
        item.list->Release();
        item.list = nullptr;
      }
    }
  }
  SNDRESULT Play(SndPlaybackParams& params) override {
    PlayedItem item{GetID(), params, nullptr, 0};
    if (params.pContinuousContext != nullptr && params.pContinuousContext->pList != nullptr) {
      item.list = params.pContinuousContext->pList;
      item.list->AddRef();
      item.listLevels = item.list->Count();
    }
    item.params.pContinuousContext = nullptr;
    m_log.push_back(item);
    return SND_Success;
  }

  std::vector<SndNodeActionParams> actions;

private:
  std::vector<PlayedItem>& m_log;
};

} // namespace quill::test
