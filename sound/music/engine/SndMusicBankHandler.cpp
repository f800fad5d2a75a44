/*
 * Hands each music item to the reader held in an atomic pointer, loaded once so that the null test
 * and the call agree.
 */
#include "sound/music/engine/SndMusicBankHandler.h"

#include <atomic>

namespace {

std::atomic<SndMusicItemReader> s_reader{nullptr};

} // namespace

void SndSetMusicItemReader(SndMusicItemReader reader) {
  s_reader.store(reader);
}

SNDRESULT SndReadMusicBankItem(const uint8_t* item, CSndUsageSlot* bank, uint32_t size) {
  const SndMusicItemReader reader = s_reader.load();
  return reader != nullptr && item != nullptr ? reader(item, bank, size) : SND_NotHandled;
}
