#pragma once
// A deferred device's record of one transfer it handed to its hook. The hook sees only
// the leading SndAsyncTransfer; the rest lets the I/O thread finish the transfer once
// the hook calls back.

#include <cstddef>
#include <type_traits>

#include "sound/core/streaming/CSndIOMemory.h"
#include "sound/core/streaming/ISndLowLevelIOHook.h"

class CSndStmTask;
class CSndCompletionQueue;

struct SndTransferContext {
  SND::StreamMgr::SndAsyncTransfer transfer; // first: the callback finds its context from it
  CSndCompletionQueue* queue = nullptr;
  CSndStmTask* task = nullptr;
  SndTransferRecord* record = nullptr;
  SNDRESULT result = SND_Success;
  SndTransferContext* next = nullptr; // the free list, then the completion queue
};

static_assert(std::is_standard_layout_v<SndTransferContext> && offsetof(SndTransferContext, transfer) == 0,
              "a transfer's address must be its context's");
