#pragma once
// Reads a RIFF/WAVE image back chunk by chunk, independently of the writers, checking
// as it goes what every reader relies on: the file's size in its header, each chunk
// within its parent, a zero pad byte after an odd-sized payload.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/system/ByteReader.h"

namespace quill::test {

struct RiffChunk {
  std::string id;
  std::vector<uint8_t> payload; // of a "LIST": its type, then its sub-chunks
  std::string list;             // the type of the "LIST" holding it; empty at the top
};

inline void ReadRiffChunksInto(plat::ByteReader r, const std::string& list, std::vector<RiffChunk>& out) {
  while (!r.AtEnd()) {
    RiffChunk chunk;
    uint32_t size = 0;
    std::span<const uint8_t> body;
    if (!(r.FixedString(4, chunk.id) && r.U32(size) && r.View(size, body))) {
      ADD_FAILURE() << "a chunk reaches past its parent after \"" << (out.empty() ? "" : out.back().id)
                    << "\"";
      return;
    }
    chunk.payload.assign(body.begin(), body.end());
    chunk.list = list;
    if (size % 2 != 0) {
      uint8_t pad = 1;
      EXPECT_TRUE(r.U8(pad) && pad == 0) << "no zero pad byte after the odd-sized \"" << chunk.id << "\"";
    }
    out.push_back(chunk);
    if (chunk.id == "LIST") {
      plat::ByteReader inside(body);
      std::string type;
      EXPECT_TRUE(inside.FixedString(4, type)) << "a \"LIST\" without its type";
      ReadRiffChunksInto(plat::ByteReader(body.subspan(inside.Position())), type, out);
    }
  }
}

inline std::vector<RiffChunk> ReadRiffChunks(std::span<const uint8_t> image) {
  std::vector<RiffChunk> chunks;
  plat::ByteReader r(image);
  std::string riff;
  std::string wave;
  uint32_t size = 0;
  EXPECT_TRUE(r.FixedString(4, riff) && r.U32(size) && r.FixedString(4, wave));
  EXPECT_EQ(riff, "RIFF");
  EXPECT_EQ(wave, "WAVE");
  EXPECT_EQ(size, image.size() - 8) << "the RIFF size";
  ReadRiffChunksInto(plat::ByteReader(image.subspan(r.Position())), "", chunks);
  return chunks;
}

// The identifiers in file order, the sub-chunks of a list after it ("LIST:adtl labl").
inline std::string ChunkOrder(const std::vector<RiffChunk>& chunks) {
  std::string order;
  for (const RiffChunk& c : chunks) {
    order += order.empty() ? "" : " ";
    order += c.id == "LIST" && c.payload.size() >= 4
                 ? "LIST:" + std::string(c.payload.begin(), c.payload.begin() + 4)
                 : c.id;
  }
  return order;
}

inline uint32_t U32At(std::span<const uint8_t> bytes, size_t at) {
  plat::ByteReader r(bytes);
  uint32_t v = 0;
  EXPECT_TRUE(r.Seek(at) && r.U32(v)) << "no u32 at " << at;
  return v;
}

inline uint16_t U16At(std::span<const uint8_t> bytes, size_t at) {
  plat::ByteReader r(bytes);
  uint16_t v = 0;
  EXPECT_TRUE(r.Seek(at) && r.U16(v)) << "no u16 at " << at;
  return v;
}

} // namespace quill::test
