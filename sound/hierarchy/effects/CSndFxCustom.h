#pragma once
// A custom effect (item type 19, or the effect of a source plug-in), in the index's
// custom-effect table.

#include <cstdint>

#include "sound/hierarchy/CSndFxBase.h"

class CSndFxCustom : public CSndFxBase {
public:
  // A new custom effect with one reference in its table; null when the pool has no room.
  [[nodiscard]] static CSndFxCustom* Create(SndUniqueID id);

  uint32_t AddRef() override;
  uint32_t Release() override;

  explicit CSndFxCustom(SndUniqueID id) : CSndFxBase(id) {}

  // Made by the engine to play a source plug-in by its IDs, not read from a bank.
  void MarkMadeForSourcePlugin() { m_bMadeForSourcePlugin = true; }
  bool IsMadeForSourcePlugin() const { return m_bMadeForSourcePlugin; }

private:
  bool m_bMadeForSourcePlugin = false;
};
