#pragma once
// The inputs a fuzz target starts from. Each target's seed writer (fuzz/<layer>/*Seeds.cpp)
// defines WriteSeeds and fills the set with files made by the writers under tools/, laid
// out as the target reads its input; SeedMain.cpp writes them into the target's seed folder.
// A writer that names its reader has every seed read before it is written: a seed the
// reader refuses would start the fuzzer outside the paths it was written for, so it
// stops the build (unless it was added as one to refuse).

#include <cstdint>
#include <functional>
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
    bool refused = false; // the reader must refuse it
  };
  // True when the reader accepts the input, as the target reads it.
  using Reader = std::function<bool(std::span<const std::uint8_t>)>;

  void ReadWith(Reader reader) { reader_ = std::move(reader); }

  void Add(std::string name, std::vector<std::uint8_t> bytes) {
    seeds_.push_back({std::move(name), std::move(bytes)});
  }
  // A seed that starts the fuzzer at one of the reader's refusals.
  void AddRefused(std::string name, std::vector<std::uint8_t> bytes) {
    seeds_.push_back({std::move(name), std::move(bytes), true});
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
  const Reader& GetReader() const { return reader_; }

private:
  std::vector<Seed> seeds_;
  Reader reader_;
};

// The reader of one of the file formats whose readers take the bytes, fill a record
// and say what is wrong: bool Read(bytes, record, error).
template <class Record>
SeedSet::Reader FileReader(bool (*read)(std::span<const std::uint8_t>, Record&, std::string&)) {
  return [read](std::span<const std::uint8_t> bytes) {
    Record record;
    std::string error;
    return read(bytes, record, error);
  };
}

// Defined by each target's seed writer.
void WriteSeeds(SeedSet& seeds);

} // namespace quill::fuzz
