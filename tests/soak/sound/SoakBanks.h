#pragma once
// The banks a sound soak loads besides the sample tree's: each drawn from the run's seed
// and written by the project's bank writer. A bank holds media of every codec (PCM, mono
// and stereo at several rates, ADPCM, Vorbis) in its data chunk and streamed PCM files
// beside it; sounds over them on the sample buses or on buses of its own that run
// effects; random and sequence containers, continuous ones chaining in every transition
// mode (sample-accurate chains join stereo and mono, in-memory and streamed items), switch
// and layer containers, containers of containers; music segments with a playlist and a
// switch over them; and events that play, stop, pause, resume, seek, break, set states,
// switches and game parameters, some aimed at another bank's nodes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "SoakRun.h"

namespace quill::soak {

// The game syncs every soak bank follows.
inline constexpr uint32_t kSoakSwitchGroup = 0x5A0C0001;
inline constexpr uint32_t kSoakSwitches[] = {0x5A0C0011, 0x5A0C0012, 0x5A0C0013};
inline constexpr uint32_t kSoakStateGroup = 0x5A0C0002;
inline constexpr uint32_t kSoakStates[] = {0x5A0C0021, 0x5A0C0022, 0x5A0C0023};
inline constexpr uint32_t kSoakRtpc = 0x5A0C0003;
inline constexpr uint32_t kSoakTrigger = 0x5A0C0004;

struct SoakBank {
  uint32_t bankID = 0;
  std::vector<uint8_t> bytes; // also "<bankID>.bnk" in the folder
  std::vector<uint32_t> events;
  // Nodes a dynamic sequence may play.
  std::vector<uint32_t> nodes;
};

// What the banks may hold; a part left out is never drawn.
struct SoakBankParts {
  bool music = true;
  bool effects = true;    // effect share sets on buses and nodes
  bool streams = true;    // sources streamed from files
  bool containers = true; // every kind of container
};

struct SoakBankSet {
  std::vector<SoakBank> banks;
  // Streamed media files written beside the banks, for the record.
  uint32_t streamedFiles = 0;
};

// Draws `count` banks from `seed` and writes them with their streamed files into
// `folder`; false with a message when a file or the Vorbis encoder fails.
bool MakeSoakBanks(uint64_t seed, uint32_t count, const SoakBankParts& parts,
                   const std::filesystem::path& folder, SoakBankSet& out, std::string& error);

} // namespace quill::soak
