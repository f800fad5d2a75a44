#pragma once
// The inputs a fuzz target starts from. Each target's seed writer (fuzz/<layer>/*Seeds.cpp)
// defines WriteSeeds and fills the set with files made by the writers under tools/, laid
// out as the target reads its input; SeedMain.cpp writes them into the target's seed folder.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::fuzz {

class SeedSet {
public:
  struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };

  void Add(std::string name, std::vector<std::uint8_t> bytes) {
    seeds_.push_back({std::move(name), std::move(bytes)});
  }
  void Add(std::string name, std::string_view text) {
    seeds_.push_back({std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())});
  }
  // A seed that opens with a frame (a shape byte, sizes): `frame`, then `body`.
  void Add(std::string name, std::span<const std::uint8_t> frame, std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> bytes(frame.begin(), frame.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    Add(std::move(name), std::move(bytes));
  }

  const std::vector<Seed>& Seeds() const { return seeds_; }

private:
  std::vector<Seed> seeds_;
};

// Defined by each target's seed writer.
void WriteSeeds(SeedSet& seeds);

} // namespace quill::fuzz
