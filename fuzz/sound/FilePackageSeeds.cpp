// Seeds of fuzz_file_package: packages from the tools' writer with both tables, with
// one table only, with files in several languages, an empty file, and block sizes from
// one byte to a sector.
#include <string>
#include <vector>

#include "fuzz/support/SeedSet.h"
#include "sound/core/streaming/SndFilePackageFormat.h"
#include "tools/streaming/SndFilePackageWriter.h"

namespace {

using quill::tools::PatternBytes;
using quill::tools::SndPackageFile;

struct Package {
  const char* name;
  uint32_t blockSize;
  std::vector<SndPackageFile> files;
};

// The prefix and both tables read.
bool Reads(std::span<const uint8_t> package) {
  SndPackageLayout layout;
  if (package.size() < kSndPackagePrefixSize ||
      SndReadPackagePrefix(package.first(kSndPackagePrefixSize), package.size(), layout) != SND_Success) {
    return false;
  }
  std::vector<SndFilePackageEntry> entries(layout.MaxEntries());
  SndFilePackageTable banks;
  SndFilePackageTable sounds;
  return SndReadPackageTables(package.subspan(kSndPackagePrefixSize, layout.TablesSize()), layout,
                              package.size(), entries.data(), banks, sounds) == SND_Success;
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith(Reads);
  const std::vector<Package> packages = {
      {"banks-and-sounds",
       16,
       {{10, 0, true, PatternBytes(0, 120)},
        {11, 0, true, PatternBytes(1, 33)},
        {500, 0, false, PatternBytes(2, 200)},
        {500, 2, false, PatternBytes(3, 180)},
        {501, 1, false, PatternBytes(4, 17)}}},
      {"sounds-only", 1, {{7, 0, false, PatternBytes(5, 9)}, {8, 0, false, PatternBytes(6, 40)}}},
      {"banks-only", 512, {{1, 0, true, PatternBytes(7, 700)}, {2, 3, true, PatternBytes(8, 64)}}},
      {"empty-file", 4, {{3, 0, true, {}}, {4, 0, false, PatternBytes(9, 12)}}},
      {"no-files", 32, {}},
  };
  for (const Package& p : packages) {
    seeds.Add(p.name, WriteFilePackage(p.files, p.blockSize));
  }
}
