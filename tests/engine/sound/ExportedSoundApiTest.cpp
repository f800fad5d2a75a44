// The game's executable exports the sound engine's public API: every operation is among
// the dynamic symbols of the built "quillmere", in every form.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

// The defined dynamic symbols of an ELF64 file, demangled; empty when it cannot be read.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // Reads the whole file into memory. A path that cannot be opened gives an empty vector, which
  // the size check below turns into an empty result.
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::set<std::string> names;
  Elf64_Ehdr header;
  if (bytes.size() < sizeof header) {
    return names;
  }
  // Copied out instead of cast in place, because the byte buffer gives no promise of the alignment
  // an ELF structure needs; the section headers and symbols are copied for the same reason.
  std::memcpy(&header, bytes.data(), sizeof header);
  // Accepts just 64-bit ELF files whose section headers have the size of the structure read here
  // and whose header table ends within the file.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shoff + uint64_t{header.e_shnum} * sizeof(Elf64_Shdr) > bytes.size()) {
    return names;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof(Elf64_Shdr));
  for (const Elf64_Shdr& section : sections) {
    // For a dynamic symbol section, sh_link is the index of the string table that holds its names,
    // so it must be a valid section index before it is used.
    if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size()) {
      continue;
    }
    const Elf64_Shdr& strings = sections[section.sh_link];
    // Both the symbols and their strings must lie inside the bytes read; a section that does not
    // fit is passed over and the others are still tried.
    if (section.sh_offset + section.sh_size > bytes.size() ||
        strings.sh_offset + strings.sh_size > bytes.size()) {
      continue;
    }
    // The bound is on the end of each entry, so a partial entry at the tail is not read.
    for (uint64_t at = 0; at + sizeof(Elf64_Sym) <= section.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym symbol;
      std::memcpy(&symbol, bytes.data() + section.sh_offset + at, sizeof symbol);
      // An undefined symbol is one the executable imports from a library. Counting it would let a
      // merely used function pass for an exported one.
      if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) {
        continue;
      }
      // st_name is an offset into the string table, where each name ends with a zero byte.
      const char* const mangled = bytes.data() + strings.sh_offset + symbol.st_name;
      int status = 0;
      // With a null buffer the function allocates the result with malloc, and the caller owns it.
      char* const demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
      // A plain C name or a global variable such as g_DefaultPoolId is not a mangled name, so
      // demangling fails and the name is kept as it stands.
      names.insert(status == 0 && demangled != nullptr ? demangled : mangled);
      // Must follow the insert, which makes its own copy. After a failed demangling the pointer is
      // null, and free accepts that.
      std::free(demangled);
    }
  }
  return names;
}

// How many exported functions have this qualified name (one per form).
size_t Forms(const std::set<std::string>& symbols, const std::string& name) {
  size_t count = 0;
  for (const std::string& symbol : symbols) {
    // A function is followed by its parameter list and a variable by nothing. Requiring the "("
    // keeps SetPosition from also counting SetPositionInternal. Overloads differ in their
    // parameters, so each one is a separate string in the set and counts once.
    if (symbol == name || symbol.rfind(name + "(", 0) == 0) {
      ++count;
    }
  }
  return count;
}

// A qualified name as the demangler writes it, without parameters, and the least number of
// overloads that must be exported under it.
struct Export {
  const char* name;
  size_t forms;
};

// Lets GoogleTest show the operation's name when a case fails, instead of the bytes of the
// structure.
void PrintTo(const Export& e, std::ostream* os) {
  *os << e.name;
}

// One test case per row. A name may appear once only, since the test names are made from it and
// GoogleTest rejects duplicates; further overloads raise the number instead. The last rows hold
// names outside the SND namespace, two of them variables, which match without a parameter list.
const Export kExports[] = {
    {"SND::SoundEngine::IsInitialized", 1},
    {"SND::SoundEngine::GetDefaultInitSettings", 1},
    {"SND::SoundEngine::GetDefaultPlatformInitSettings", 1},
    {"SND::SoundEngine::Init", 1},
    {"SND::SoundEngine::Term", 1},
    {"SND::SoundEngine::AddBehavioralExtension", 1},
    {"SND::SoundEngine::RemoveBehavioralExtension", 1},
    {"SND::SoundEngine::AddExternalStateHandler", 1},
    {"SND::SoundEngine::AddExternalBankHandler", 1},
    {"SND::SoundEngine::SetVolumeThreshold", 1},
    {"SND::SoundEngine::RenderAudio", 1},
    {"SND::SoundEngine::GetSpeakerConfiguration", 1},
    {"SND::SoundEngine::RegisterPlugin", 1},
    {"SND::SoundEngine::RegisterCodec", 1},
    {"SND::SoundEngine::GetIDFromString", 2},
    {"SND::SoundEngine::PostEvent", 3},
    {"SND::SoundEngine::ExecuteActionOnEvent", 3},
    {"SND::SoundEngine::SeekOnEvent", 6},
    {"SND::SoundEngine::StopAll", 1},
    {"SND::SoundEngine::StopPlayingID", 1},
    {"SND::SoundEngine::CancelEventCallback", 1},
    {"SND::SoundEngine::CancelEventCallbackCookie", 1},
    {"SND::SoundEngine::GetSourcePlayPosition", 1},
    {"SND::SoundEngine::PlaySourcePlugin", 1},
    {"SND::SoundEngine::StopSourcePlugin", 1},
    {"SND::SoundEngine::RegisterGameObj", 2},
    {"SND::SoundEngine::UnregisterGameObj", 1},
    {"SND::SoundEngine::UnregisterAllGameObj", 1},
    {"SND::SoundEngine::SetPosition", 1},
    {"SND::SoundEngine::SetPositionInternal", 1},
    {"SND::SoundEngine::SetMultiplePositions", 1},
    {"SND::SoundEngine::SetActiveListeners", 1},
    {"SND::SoundEngine::SetAttenuationScalingFactor", 1},
    {"SND::SoundEngine::SetGameObjectEnvironmentsValues", 1},
    {"SND::SoundEngine::SetGameObjectDryLevelValue", 1},
    {"SND::SoundEngine::SetObjectObstructionAndOcclusion", 1},
    {"SND::SoundEngine::SetListenerPosition", 1},
    {"SND::SoundEngine::SetListenerSpatialization", 1},
    {"SND::SoundEngine::SetListenerPipeline", 1},
    {"SND::SoundEngine::SetListenerScalingFactor", 1},
    {"SND::SoundEngine::SetRTPCValue", 3},
    {"SND::SoundEngine::ResetRTPCValue", 3},
    {"SND::SoundEngine::SetSwitch", 3},
    {"SND::SoundEngine::PostTrigger", 3},
    {"SND::SoundEngine::SetState", 3},
    {"SND::SoundEngine::SetStateInternal", 1},
    {"SND::SoundEngine::SetEnvironmentVolumes", 1},
    {"SND::SoundEngine::SetEnvironmentVolume", 1},
    {"SND::SoundEngine::BypassEnvironment", 1},
    {"SND::SoundEngine::SetEffect", 1},
    {"SND::SoundEngine::LoadBank", 8},
    {"SND::SoundEngine::UnloadBank", 6},
    {"SND::SoundEngine::PrepareBank", 6},
    {"SND::SoundEngine::PrepareEvent", 6},
    {"SND::SoundEngine::PrepareGameSyncs", 6},
    {"SND::SoundEngine::ClearPreparedEvents", 1},
    {"SND::SoundEngine::ClearBanks", 1},
    {"SND::SoundEngine::CancelBankCallbackCookie", 1},
    {"SND::SoundEngine::SetBankLoadIOSettings", 1},
    {"SND::SoundEngine::DynamicSequence::Open", 1},
    {"SND::SoundEngine::DynamicSequence::Close", 1},
    {"SND::SoundEngine::DynamicSequence::Play", 1},
    {"SND::SoundEngine::DynamicSequence::Pause", 1},
    {"SND::SoundEngine::DynamicSequence::Resume", 1},
    {"SND::SoundEngine::DynamicSequence::Stop", 1},
    {"SND::SoundEngine::DynamicSequence::Break", 1},
    {"SND::SoundEngine::DynamicSequence::LockPlaylist", 1},
    {"SND::SoundEngine::DynamicSequence::UnlockPlaylist", 1},
    {"SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent", 3},
    {"SND::MotionEngine::RegisterMotionDevice", 1},
    {"SND::MotionEngine::AddPlayerMotionDevice", 1},
    {"SND::MotionEngine::RemovePlayerMotionDevice", 1},
    {"SND::MotionEngine::SetPlayerListener", 1},
    {"SND::MotionEngine::SetPlayerVolume", 1},
    {"SND::Monitor::PostCode", 1},
    {"SND::Monitor::PostString", 2},
    {"SND::Monitor::SetLocalOutput", 1},
    {"SND::Monitor::StartOutputCapture", 1},
    {"SND::Monitor::StopOutputCapture", 1},
    {"SND::MemoryMgr::Init", 1},
    {"SND::MemoryMgr::IsInitialized", 1},
    {"SND::MemoryMgr::Term", 1},
    {"SND::MemoryMgr::CreatePool", 1},
    {"SND::MemoryMgr::DestroyPool", 1},
    {"SND::MemoryMgr::Malloc", 1},
    {"SND::MemoryMgr::Free", 1},
    {"SND::MemoryMgr::GetBlock", 1},
    {"SND::MemoryMgr::ReleaseBlock", 1},
    {"SND::StreamMgr::Create", 1},
    {"SND::StreamMgr::GetDefaultSettings", 1},
    {"SND::StreamMgr::GetDefaultDeviceSettings", 1},
    {"SND::StreamMgr::CreateDevice", 1},
    {"SND::StreamMgr::DestroyDevice", 1},
    {"SND::StreamMgr::SetFileLocationResolver", 1},
    {"SND::MusicEngine::Init", 1},
    {"SND::MusicEngine::Term", 1},
    {"SND::MusicEngine::GetDefaultInitSettings", 1},
    {"SND::MusicEngine::GetPlayingSegmentInfo", 1},
    {"SND::SOUNDENGINE_DLL::Init", 1},
    {"SND::SOUNDENGINE_DLL::Term", 1},
    {"SND::SOUNDENGINE_DLL::Tick", 1},
    {"SND::SOUNDENGINE_DLL::SetBasePath", 1},
    {"SND::SOUNDENGINE_DLL::SetBankPath", 1},
    {"SND::SOUNDENGINE_DLL::SetAudioSrcPath", 1},
    {"SND::SOUNDENGINE_DLL::SetLangSpecificDirName", 1},
    {"CreateVorbisFilePlugin", 1},
    {"g_DefaultPoolId", 1},
    {"g_LEngineDefaultPoolId", 1},
};

// All cases look into one shared set of symbols, because reading and demangling the whole
// executable for each row would be wasteful.
class ExportedSoundApiTest : public ::testing::TestWithParam<Export> {
protected:
  // GoogleTest calls this once before the first case of the suite. QUILL_GAME_EXECUTABLE is a
  // macro that must be defined when the test is compiled.
  static void SetUpTestSuite() { s_symbols = DefinedDynamicSymbols(QUILL_GAME_EXECUTABLE); }
  static inline std::set<std::string> s_symbols;
};

TEST_P(ExportedSoundApiTest, TheExecutableExportsEveryForm) {
  // Tells a file that could not be read apart from a missing export; without it every row would
  // fail with a puzzling count of 0.
  ASSERT_FALSE(s_symbols.empty()) << "no dynamic symbols read from " << QUILL_GAME_EXECUTABLE;
  // At least, not exactly: another overload added to the API does not break the test, while a lost
  // one does.
  EXPECT_GE(Forms(s_symbols, GetParam().name), GetParam().forms);
}

INSTANTIATE_TEST_SUITE_P(Operations, ExportedSoundApiTest, ::testing::ValuesIn(kExports),
                         [](const ::testing::TestParamInfo<Export>& info) {
                           // A copy, since the table's text is constant and the colons are
                           // replaced in place.
                           std::string name = info.param.name;
                           for (char& c : name) {
                             // GoogleTest allows just letters, digits and underscores in these
                             // names, so "SND::MemoryMgr::Init" becomes "SND__MemoryMgr__Init".
                             if (c == ':') {
                               c = '_';
                             }
                           }
                           return name;
                         });

} // namespace
