// The seed writer of one fuzz target:
//   <target>_seeds <folder> <list> <max length> [<kept inputs folder>]
// Writes the target's seeds into <folder>, emptied first, and their paths, joined by
// commas, into <list> (libFuzzer's -seed_inputs=@<list>). A seed longer than the
// target's input limit would be cut short by the fuzzer, and one its reader refuses
// would not reach what it was written for: both are errors here. The files of the kept
// inputs folder (fuzz/crashes/<target>: inputs that once failed the target) join the
// seeds as they are, so that every run starts by trying them again; the reader may
// accept or refuse them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "platform/system/File.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s <folder> <list> <max length> [<kept inputs folder>]\n",
                 argc > 0 ? argv[0] : "seeds");
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
  const std::size_t maxLength = std::strtoull(argv[3], nullptr, 10);
  quill::fuzz::SeedSet seeds;
  quill::fuzz::WriteSeeds(seeds);
  if (seeds.Seeds().empty()) {
    std::fprintf(stderr, "%s: no seeds\n", argv[0]);
    return 1;
  }
  std::vector<quill::fuzz::SeedSet::Seed> kept;
  if (argc == 5 && std::filesystem::is_directory(argv[4])) {
    for (const auto& entry : std::filesystem::directory_iterator(argv[4])) {
      if (!entry.is_regular_file()) {
        continue;
      }
      const auto bytes = plat::ReadWholeFile(entry.path().string());
      if (!bytes) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], entry.path().c_str());
        return 1;
      }
      kept.push_back({entry.path().filename().string(), *bytes});
    }
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  }

  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "%s: cannot create %s: %s\n", argv[0], folder.c_str(), ec.message().c_str());
    return 1;
  }
  std::set<std::string> names;
  std::string list;
  std::vector<const quill::fuzz::SeedSet::Seed*> all;
  for (const auto& seed : seeds.Seeds()) {
    all.push_back(&seed);
  }
  for (const auto& input : kept) {
    all.push_back(&input);
  }
  const std::size_t written = seeds.Seeds().size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& seed = *all[i];
    if (seed.name.empty() || seed.name.find_first_of(",/") != std::string::npos) {
      std::fprintf(stderr, "%s: seed name \"%s\" is not a plain file name\n", argv[0], seed.name.c_str());
      return 1;
    }
    if (!names.insert(seed.name).second) {
      std::fprintf(stderr, "%s: seed %s written twice\n", argv[0], seed.name.c_str());
      return 1;
    }
    if (seed.bytes.size() > maxLength) {
      std::fprintf(stderr, "%s: seed %s has %zu bytes, more than the target's limit of %zu\n", argv[0],
                   seed.name.c_str(), seed.bytes.size(), maxLength);
      return 1;
    }
    if (i < written && seeds.GetReader() && seeds.GetReader()(seed.bytes) == seed.refused) {
      std::fprintf(stderr, "%s: seed %s is %s by its reader\n", argv[0], seed.name.c_str(),
                   seed.refused ? "accepted" : "refused");
      return 1;
    }
    const std::filesystem::path path = folder / seed.name;
    if (!plat::WriteWholeFile(path.string(), seed.bytes)) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
      return 1;
    }
    list += (list.empty() ? "" : ",") + path.string();
  }
  const std::span<const std::uint8_t> listBytes(reinterpret_cast<const std::uint8_t*>(list.data()),
                                                list.size());
  if (!plat::WriteWholeFile(argv[2], listBytes)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
