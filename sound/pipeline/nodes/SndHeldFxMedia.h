#pragma once
// The bank media an effect's context has fetched for its effect, held until the context
// goes: each medium is fetched from the bank manager once and given back once.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndUsageSlot;

class SndHeldFxMedia {
public:
  SndHeldFxMedia() = default;
  // Gives back every medium and its bank reference.
  ~SndHeldFxMedia();
  SndHeldFxMedia(const SndHeldFxMedia&) = delete;
  SndHeldFxMedia& operator=(const SndHeldFxMedia&) = delete;

  // The medium held for that index; false when none is held.
  bool Find(uint32_t index, const uint8_t*& data, uint32_t& size) const;
  // Fetches the medium from the bank manager and holds it under that index; false (and
  // nothing held) when the bank manager has none or no room is left.
  bool Fetch(uint32_t index, SndUniqueID mediaID, const uint8_t*& data, uint32_t& size);
  // Whether it holds media of that bank.
  bool UsesBank(const CSndUsageSlot* bank) const;

private:
  struct Entry {
    uint32_t index;
    SndUniqueID mediaID;
    const uint8_t* data;
    uint32_t size;
    CSndUsageSlot* bank;
  };

  Entry* m_pEntries = nullptr;
  uint32_t m_used = 0;
  uint32_t m_reserved = 0;
};
