/*
 * Reads typed values from a parsed effect script, and reports a wrong effect type or a count too
 * large for the pool in a message box.
 */
#include "engine/effects/CEffectScript.h"

#include "engine/base/CMemoryPool.h"
#include "platform/system/MessageBox.h"
#include "platform/system/StringUtil.h"

std::string CEffectScript::String(std::string_view section, std::string_view key,
                                  const char* defaultValue) const {
  char buffer[kStringBuffer] = {};
  const std::uint32_t length = document_.GetString(section, key, defaultValue, buffer, kStringBuffer);
  return std::string(buffer, length);
}

std::int32_t CEffectScript::Int(std::string_view section, std::string_view key,
                                std::int32_t defaultValue) const {
  return document_.GetInt(section, key, defaultValue);
}

bool CEffectScript::CheckType(std::string_view type) const {
  // A missing file or key reads as "MISSING", so it fails here like a wrong type.
  if (plat::EqualsIgnoreCase(String(kProperties, "EffectType"), type)) {
    return true;
  }
  plat::ShowMessageBox("Error", "Error in effect script: invalid effect type", plat::kMessageBoxOk);
  return false;
}

void ShowEffectCountError(std::string_view key) {
  plat::ShowMessageBox("Error", "Error in effect script: " + std::string(key) + " is more than memory holds",
                       plat::kMessageBoxOk);
}

bool EffectCountFits(std::uint64_t count, std::uint64_t recordSize) {
  // Dividing avoids a product that could wrap around 64 bits; recordSize must not be zero. With a
  // 1000-byte pool and 48-byte records, 20 fit and 21 are refused.
  return count <= CMemoryPool::GetInstance()->TotalSize() / recordSize;
}
