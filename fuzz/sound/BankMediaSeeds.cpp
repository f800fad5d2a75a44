// Seeds of fuzz_bank_media (the frame of BankMediaFuzz.cpp: one byte, a u16 data size,
// then index entries of 12 bytes): media laid out in order, with gaps, back to back,
// with an empty medium, with the data chunk first, over several block sizes; and an
// index naming bytes past the data, which the table refuses.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz/support/SeedSet.h"

namespace {

struct Entry {
  uint32_t id;
  uint32_t offset;
  uint32_t size;
};

std::vector<uint8_t> Frame(uint8_t frame, uint16_t dataSize, std::initializer_list<Entry> entries) {
  std::vector<uint8_t> out = {frame, static_cast<uint8_t>(dataSize), static_cast<uint8_t>(dataSize >> 8)};
  for (const Entry& e : entries) {
    for (const uint32_t word : {e.id, e.offset, e.size}) {
      for (int b = 0; b < 4; ++b) {
        out.push_back(static_cast<uint8_t>(word >> (8 * b)));
      }
    }
  }
  return out;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  for (uint8_t blocks = 0; blocks < 8; blocks += 3) {
    const auto shape = static_cast<uint8_t>(blocks << 1);
    seeds.Add("in-order-" + std::to_string(blocks), Frame(shape, 256, {{1, 0, 64}, {2, 64, 100}, {3, 192, 64}}));
    seeds.Add("data-first-" + std::to_string(blocks),
              Frame(static_cast<uint8_t>(shape | 1), 256, {{1, 16, 32}, {7, 128, 16}}));
  }
  seeds.Add("empty-medium", Frame(0, 64, {{1, 0, 0}, {2, 0, 64}}));
  seeds.Add("id-zero", Frame(0, 32, {{0, 0, 32}}));
  seeds.Add("past-the-data", Frame(0, 64, {{1, 32, 64}}));
  seeds.Add("no-media", Frame(0, 0, {}));
}
