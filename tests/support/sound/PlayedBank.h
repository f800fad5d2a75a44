#pragma once
// The pieces of a bank that a test writes to play through the whole engine: media of DC
// laid out in the bank's own data chunk, a sound's source pointing at one of them, and a
// play action with the event that posts it. The rest of the hierarchy is the test's.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/core/banks/SndBankFormat.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndObjectItems.h"

namespace quill::test {

// `frames` frames of `level` on each of `channels` channels at `rate`.
inline ::tools::SampleMedia DcSamples(uint16_t channels, uint32_t rate, size_t frames, int16_t level) {
  ::tools::SampleMedia dc;
  dc.channels = channels;
  dc.rate = rate;
  dc.samples.assign(size_t{channels} * frames, level);
  return dc;
}

// A writer holding the header of the bank `bankID` and nothing more.
inline tools::SndBankWriter BankWithHeader(SndUniqueID bankID) {
  tools::SndBankWriter writer;
  tools::SndBankHeaderDesc header;
  header.bankID = bankID;
  writer.Header(header);
  return writer;
}

// Media written into a bank's index and data chunks, and where their bytes lie in the
// bank's file.
struct BankMedia {
  tools::SndMediaLayout layout;
  size_t dataBody = 0; // where the data chunk's body starts in the file

  // A source of the PCM codec that plays the `index`th medium from the file of the bank
  // `bankID`, the one these media were written into.
  tools::SndSourceDesc Source(size_t index, SndUniqueID bankID) const {
    tools::SndSourceDesc source;
    source.pluginKey = tools::PluginKey(1, 0, kSndPluginTypeCodec);
    source.sourceID = layout.index[index].mediaID;
    source.fileID = bankID;
    source.offset = static_cast<uint32_t>(dataBody + layout.index[index].offset);
    source.size = layout.index[index].size;
    return source;
  }
};

// Appends the index and data chunks of `media`, each medium at a multiple of 16 bytes.
inline BankMedia WriteBankMedia(tools::SndBankWriter& writer, const std::vector<tools::SndMediaDesc>& media) {
  BankMedia written;
  written.layout = tools::LayOutMedia(media, 16);
  writer.MediaIndex(written.layout);
  written.dataBody = writer.ChunkOffset(writer.MediaData(written.layout)) + kSndChunkHeaderSize;
  return written;
}

// Appends a play action of `target`, from the bank `bankID`, and an event that posts it
// alone.
inline void AddPlayEvent(std::vector<tools::SndBankItemDesc>& items, SndUniqueID eventID,
                         SndUniqueID actionID, SndUniqueID target, SndUniqueID bankID) {
  tools::SndActionDesc play;
  play.targetID = target;
  play.params = tools::PlayActionParams({}, bankID);
  items.push_back(tools::ActionRecordItem(actionID, kSndActionPlay, play));
  items.push_back(tools::EventItem(eventID, {actionID}));
}

} // namespace quill::test
