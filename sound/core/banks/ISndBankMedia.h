#pragma once
// Where a load hands the media chunks of its bank: the media code of the bank manager,
// bound to the bank's usage slot. Each call gets the reader standing at the start of
// the chunk's body, held to the body; whatever it leaves unread is skipped after it.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndBankReader;

class ISndBankMedia {
public:
  // The media index; `size` is a multiple of the entry size.
  virtual SNDRESULT LoadMediaIndex(CSndBankReader& reader, uint32_t size) = 0;
  // Load kind 0: the media become the bank's data block.
  virtual SNDRESULT ProcessDataChunk(CSndBankReader& reader, uint32_t size) = 0;
  // Load kinds 1 and 3: each indexed medium is prepared on its own.
  virtual SNDRESULT PrepareMediaFromBank(CSndBankReader& reader, uint32_t size) = 0;

protected:
  ~ISndBankMedia() = default;
};
