#pragma once
// The file a bank's registered name opens.

#include <string_view>

#include "sound/core/banks/CSndBankMgr.h"

// The bank's file name when it names a file: a name that was empty, or held a zero byte
// that cut it short of its ".bnk", names none, and the bank opens by its ID instead.
inline const char* SndBankFileName(CSndBankMgr& banks, SndUniqueID bankID) {
  const char* const name = banks.GetBankName(bankID);
  if (name == nullptr) {
    return nullptr;
  }
  constexpr std::string_view kExtension = ".bnk";
  const std::string_view text(name);
  return text.size() > kExtension.size() && text.ends_with(kExtension) ? name : nullptr;
}
