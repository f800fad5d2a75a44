// The sample tree's banks, loaded by name through the running bank manager with the
// hierarchy's item readers: the buses of "Init.bnk" under the master bus, each following
// its volume game parameter, and an event with a play action for every event the game
// posts in "SoundBank.bnk".
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/system/ByteReader.h"
#include "sound/core/SndSourceStreamType.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/banks/SndBankFormat.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "sound/hierarchy/nodes/CSndActorMixer.h"
#include "support/WrittenOnce.h"
#include "support/sound/BankEngineFixture.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace qt = quill::tools;

// Writes the sample banks to disk, loads them through the sound engine and checks them from two
// sides: the live events and buses in the engine's index, and the raw bytes of the main bank
// parsed a second time. The fixture swaps the item readers before a test loads anything, and
// LoadBoth then brings in both banks. Find and BusVolume look into the engine's global index and
// parameter manager, so their callers work with g_SndMainLock held or let BusVolume take it.
class SampleBanksTest : public quill::test::BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    // The hierarchy's own readers in place of the fixture's stand-ins.
    quill::test::TestBankItems::Unregister();
    SndHierarchyItemReaders::Register();
    std::string error;
    // A fatal failure in SetUp makes GoogleTest skip the test body while still running TearDown,
    // so no test looks for banks that were not written.
    ASSERT_TRUE(quill::test::WriteOnceAndCopy(qt::WriteSampleBanks, dir.Path(), error)) << error;
  }
  // Undoes SetUp in reverse: the engine is terminated while the hierarchy's readers are still
  // registered, and they go before the base fixture does.
  void TearDown() override {
    TermAndCheckPools();
    SndHierarchyItemReaders::Unregister();
    BankEngineFixture::TearDown();
  }

  // The init bank goes first because it brings the buses that the main bank's sounds route to. The
  // IDs handed back by the loads must match those the bank writer reports.
  void LoadBoth() {
    SndUniqueID initID = 0;
    SndUniqueID mainID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleInitBankPath, kSndInvalidPoolId, initID), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    EXPECT_EQ(initID, qt::SampleInitBankID());
    EXPECT_EQ(mainID, qt::SampleMainBankID());
  }

  // Returns a borrowed pointer: the reference the index adds is given back at once, so the object
  // lives only as long as something else, such as its loaded bank, holds it. The result is null
  // both for an unknown ID and for an object of another type.
  template <class T> static T* Find(SndIndexTable table, SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(table).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return dynamic_cast<T*>(found);
  }
  static CSndBus* Bus(SndUniqueID id) { return Find<CSndBus>(SndIndexTable::AudioNodes, id); }

  // The bus's volume as its game-parameter curves make it, read under the engine's lock.
  static float BusVolume(SndUniqueID id) {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return g_pRTPCMgr->GetRTPCConvertedValue(Bus(id), SndParam_Volume, nullptr);
  }
};

TEST_F(SampleBanksTest, EveryEventTheGamePostsResolvesToAPlayOfASoundOnItsBus) {
  LoadBoth();
  const plat::CriticalSectionLock lock(g_SndMainLock);
  for (const qt::SampleEvent& event : qt::SampleBankEvents()) {
    const CSndEvent* const found = Find<CSndEvent>(SndIndexTable::Events, event.eventID);
    ASSERT_NE(found, nullptr) << std::hex << event.eventID;
    ASSERT_EQ(found->GetNumActions(), 1u) << std::hex << event.eventID;
    const CSndAction* const action = found->GetAction(0);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->IsPlay()) << std::hex << event.eventID;
    EXPECT_EQ(action->GetBankID(), qt::SampleMainBankID());
    // A non-zero element ID is as far as this test follows the play; the sounds themselves are
    // read from the bank's bytes in the next test.
    EXPECT_NE(action->GetElementID(), 0u);
  }
}

// Reads four bytes, lowest first: 10 02 00 00 gives 0x210, or 528. The top byte is widened before
// its shift because a byte of 0x80 or more would not fit a signed int at bit 24. The caller must
// make sure that four bytes remain.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24;
}

TEST_F(SampleBanksTest, EverySoundReadsWholeAndPlaysAMediumOfItsCodecOnItsBus) {
  LoadBoth();
  std::ifstream in(dir.Path() / qt::kSampleMainBankPath, std::ios::binary);
  const std::vector<uint8_t> bank{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  size_t hierarchy = 0;
  // Each chunk is a four-byte tag, a four-byte size and a body, so a chunk at 0 with a size of 20
  // puts the next one at 28. The loop condition keeps the header read inside the file.
  for (size_t at = 0; at + 8 <= bank.size(); at += 8 + Word(bank, at + 4)) {
    if (Word(bank, at) == kSndTagHierarchy) {
      hierarchy = at + 8;
    }
  }
  // Zero can mean "not found" because a chunk's body starts at offset 8 at the earliest.
  ASSERT_NE(hierarchy, 0u);
  // Format tags of the RIFF media by codec: PCM, ADPCM, Vorbis.
  const std::map<uint32_t, uint32_t> formatOf = {{1, 0xFFFE}, {2, 2}, {4, 0xFFFF}};
  std::map<uint32_t, int> codecs;
  std::map<uint32_t, int> loopsOnBus;
  int streamed = 0;
  int sounds = 0;
  const plat::CriticalSectionLock lock(g_SndMainLock);
  // The body opens with a four-byte item count, and the first item follows it.
  size_t at = hierarchy + 4;
  for (uint32_t item = 0; item < Word(bank, hierarchy); ++item) {
    const uint8_t type = bank[at];
    const uint32_t size = Word(bank, at + 1);
    const uint8_t* const body = bank.data() + at + 5;
    // An item is one type byte, a four-byte size and its body, so a size of 100 moves on by 105.
    // Stepping before the type check lets the skip below land on the next item.
    at += 5 + size;
    if (type != static_cast<uint8_t>(SndBankItemType::Sound)) {
      continue;
    }
    ++sounds;
    plat::ByteReader reader(body, size);
    uint32_t id = 0;
    ASSERT_TRUE(reader.U32(id));
    SndSourceRecord source;
    ASSERT_EQ(SndSourceRecord::LoadSource(reader, source), SND_Success) << id;
    // The codec sits in the upper 16 bits of the plug-in ID: 0x00040001 gives 4.
    const uint32_t codec = source.pluginID >> 16;
    ++codecs[codec];
    if (source.streamType == kSndStreamTypeFile) {
      ++streamed;
      EXPECT_EQ(codec, 1u);
      EXPECT_EQ(source.fileID, qt::SampleStreamedMusicFileID());
      EXPECT_TRUE(std::filesystem::is_regular_file(dir.Path() / qt::SampleStreamedMusicFileName()));
    } else {
      ASSERT_EQ(source.streamType, kSndStreamTypeBank) << id;
      EXPECT_EQ(source.fileID, qt::SampleMainBankID()) << id;
      // Offsets count from the start of the bank file. The sum is made in 64 bits so that a large
      // offset and size cannot wrap round and pass.
      ASSERT_LE(uint64_t{source.offset} + source.size, bank.size()) << id;
      ASSERT_GT(source.size, 24u) << id;
      EXPECT_EQ(Word(bank, source.offset), Word({'R', 'I', 'F', 'F'}, 0)) << id;
      // The format tag of a RIFF wave follows 12 bytes of RIFF header and 8 of chunk header, hence
      // bytes 20 and 21, which the size check above keeps in range. A codec that is not in the map
      // throws and fails the test.
      EXPECT_EQ(bank[source.offset + 20] | bank[source.offset + 21] << 8, formatOf.at(codec)) << id;
    }
    // The node record, read as the hierarchy reads it, routes the sound to one of the buses.
    CSndActorMixer* const node = CSndActorMixer::Create(0x0B05FFFF);
    ASSERT_NE(node, nullptr);
    // This read leaves the reader just past the node record, where the three loop fields begin.
    EXPECT_EQ(node->SetNodeBaseParams(reader, false, false), SND_Success) << id;
    CSndParameterNodeBase* const bus = node->GetOutputBusNode();
    ASSERT_NE(bus, nullptr) << id;
    uint16_t loops = 0;
    uint16_t loopMin = 0;
    uint16_t loopMax = 0;
    EXPECT_TRUE(reader.U16(loops) && reader.U16(loopMin) && reader.U16(loopMax)) << id;
    // Nothing may remain after the loop fields: the item's size has to match its contents exactly.
    EXPECT_TRUE(reader.AtEnd()) << id;
    // A loop count of 0 is what marks a looping sound here; any other count adds nothing to its
    // bus.
    loopsOnBus[bus->GetID()] += loops == 0 ? 1 : 0;
    node->Release();
  }
  EXPECT_EQ(sounds, static_cast<int>(qt::SampleBankEvents().size()));
  EXPECT_EQ(streamed, 1);
  EXPECT_GT(codecs[1], 0);
  EXPECT_GT(codecs[2], 0);
  EXPECT_GT(codecs[4], 0);
  // Only the music loops, all on the music bus: the screens' four and the three cues.
  EXPECT_EQ(loopsOnBus[qt::kSampleMusicBus], 7);
  EXPECT_EQ(loopsOnBus[qt::kSampleEffectsBus], 0);
  EXPECT_EQ(loopsOnBus[qt::kSampleVoiceBus], 0);
}

TEST_F(SampleBanksTest, TheBusesHangUnderTheMasterBus) {
  LoadBoth();
  const plat::CriticalSectionLock lock(g_SndMainLock);
  // This call takes a reference, which the Release at the end gives back; the pointers from Bus
  // need no release.
  CSndBus* const master = CSndBus::GetMasterBusAndAddRef();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetID(), qt::kSampleMasterBus);
  for (const SndUniqueID id : {qt::kSampleMusicBus, qt::kSampleEffectsBus, qt::kSampleVoiceBus}) {
    ASSERT_NE(Bus(id), nullptr) << id;
    EXPECT_EQ(Bus(id)->GetParentNode(), master) << id;
  }
  master->Release();
}

struct VolumeCase {
  const char* name;
  uint32_t rtpcID;
  SndUniqueID busID;
};

class SampleBusVolumes : public SampleBanksTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SampleBusVolumes, FollowTheirGameParameterFromSilenceToFull) {
  LoadBoth();
  const VolumeCase& c = GetParam();
  // value -> dB: silent at 0, -6 dB at the game's start value of 50, full at 100.
  const std::pair<float, float> points[] = {{0.0f, -96.3f}, {50.0f, -6.0f}, {100.0f, 0.0f}, {75.0f, -3.0f}};
  // The last point lies between two others and shows a straight line in dB: 75 is halfway from 50
  // to 100, so the volume is halfway from -6 to 0, which is -3.
  for (const auto& point : points) {
    const float value = point.first;
    const float db = point.second;
    ASSERT_EQ(SND::SoundEngine::SetRTPCValue(c.rtpcID, value, kSndAllGameObjects), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    // The new value need not be in place when RenderAudio returns, so the volume is compared
    // through a repeated check, within 0.001 dB.
    EXPECT_TRUE(quill::test::Eventually([&] { return std::fabs(BusVolume(c.busID) - db) < 1e-3f; }))
        << value << " gives " << BusVolume(c.busID);
    // The other buses keep what they had: at 0 only this one is silent.
    for (const SndUniqueID other : {qt::kSampleMusicBus, qt::kSampleEffectsBus, qt::kSampleVoiceBus}) {
      if (other != c.busID) {
        // This is a floor and not an exact match: a bus left at its start value sits near -6 dB,
        // far above -90.
        EXPECT_GT(BusVolume(other), -90.0f) << other;
      }
    }
  }
}

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Buses, SampleBusVolumes,
    ::testing::Values(VolumeCase{"Music", qt::kSampleMusicVolume, qt::kSampleMusicBus},
                      VolumeCase{"Effects", qt::kSampleEffectsVolume, qt::kSampleEffectsBus},
                      VolumeCase{"Voices", qt::kSampleVoiceVolume, qt::kSampleVoiceBus}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST_F(SampleBanksTest, BothBanksUnloadAndLeaveNothing) {
  LoadBoth();
  // The banks go in the reverse of their loading order, the sounds before the buses they route to.
  EXPECT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleMainBankPath), SND_Success);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleInitBankPath), SND_Success);
  ExpectNoBank();
}

} // namespace
