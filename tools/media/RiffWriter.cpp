/*
 * Appends chunks to one buffer, writing sizes not yet known as 0 and patching them later;
 * BeginList and EndList pair up through a stack of offsets, so lists can nest.
 */
#include "tools/media/RiffWriter.h"

namespace tools {

RiffWriter::RiffWriter() {
  out_.FixedString("RIFF", 4).U32(0).FixedString("WAVE", 4);
}

RiffWriter& RiffWriter::Chunk(std::string_view id, std::span<const uint8_t> payload) {
  out_.FixedString(id, 4).U32(static_cast<uint32_t>(payload.size())).Bytes(payload.data(), payload.size());
  if (payload.size() % 2 != 0) {
    out_.U8(0);
  }
  return *this;
}

RiffWriter& RiffWriter::BeginList(std::string_view type) {
  out_.FixedString("LIST", 4);
  openLists_.push_back(out_.Size());
  out_.U32(0).FixedString(type, 4);
  return *this;
}

RiffWriter& RiffWriter::EndList() {
  if (!openLists_.empty()) {
    const size_t at = openLists_.back();
    openLists_.pop_back();
    // The size counts what follows its own 4 bytes, the list type included: a list without
    // sub-chunks gets 4.
    out_.PatchU32(at, static_cast<uint32_t>(out_.Size() - at - 4));
  }
  return *this;
}

std::vector<uint8_t> RiffWriter::Finish() {
  while (!openLists_.empty()) {
    EndList();
  }
  out_.PatchU32(4, static_cast<uint32_t>(out_.Size() - 8));
  return out_.Take();
}

} // namespace tools
