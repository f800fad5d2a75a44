#pragma once
// Writes a RIFF/WAVE image chunk by chunk: each chunk's size after its identifier, a
// pad byte after an odd-sized payload, list chunks around their sub-chunks, and the
// file's size in its header once the last chunk is in.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/system/ByteWriter.h"

namespace tools {

class RiffWriter {
public:
  RiffWriter();

  RiffWriter& Chunk(std::string_view id, std::span<const uint8_t> payload);
  RiffWriter& Chunk(std::string_view id, const plat::ByteWriter& payload) {
    return Chunk(id, std::span<const uint8_t>(payload.Data()));
  }
  // A "LIST" chunk of the given type; the chunks written until EndList are inside it.
  RiffWriter& BeginList(std::string_view type);
  RiffWriter& EndList();
  // The bytes written so far, the RIFF header's included.
  std::size_t Size() const { return out_.Size(); }

  // The image; lists still open are closed first.
  std::vector<uint8_t> Finish();

private:
  plat::ByteWriter out_;
  std::vector<size_t> openLists_; // where each open list's size goes
};

} // namespace tools
