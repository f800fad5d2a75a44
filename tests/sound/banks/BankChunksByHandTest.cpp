// The bank's own chunks laid out byte by byte in the test, each field with a value of
// its own, read by the real bank reader: each value must reach the manager that keeps
// it, so that a field swapped or shifted in both the reader and our bank writer shows.
// The media index and its data are read by the whole engine from a bank file, as the
// game loads one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sound/core/syncs/CSndEnvironmentsMgr.h"
#include "support/sound/BankEngineFixture.h"
#include "support/sound/BankTestSupport.h"
#include "support/sound/HandBank.h"

namespace quill::test {
namespace {

std::vector<uint8_t> BankOf(const std::function<void(HandBytes&)>& chunks, uint32_t feedback = 0) {
  HandBytes bank;
  HandBankHeader(bank, 0x0B0B, feedback);
  chunks(bank);
  return bank.Data();
}

// A test sound, whose reader records what it is handed.
void OneSound(HandBytes& bank, uint32_t id) {
  HandBytes hierarchy;
  hierarchy.U32(1); // item count
  HandBytes body;
  body.U32(id).U8(0); // ID, the test reader's mode byte
  HandItem(hierarchy, SndBankItemType::Sound, body.Data());
  HandChunk(bank, kSndTagHierarchy, hierarchy.Data());
}

struct ChunkCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
  std::function<void(BankTest&)> check;
};

class BankChunkByHandTest : public BankTest, public ::testing::WithParamInterface<ChunkCase> {
public:
  using BankTest::bankMgr;
  using BankTest::engine;
};

const ChunkCase kCases[] = {
    {"bank_header",
     [] {
       HandBytes bank;
       HandBytes header;
       header.U32(kSndBankVersion);            // version
       header.U32(0x0B0B);                     // bank ID
       header.U32(0x7E7E7E7E);                 // carried word
       header.U32(0x100);                      // feedback flag: any bit set
       header.U32(0xFFFFFFFF).U32(0xEEEEEEEE); // bytes past the header's fields
       HandChunk(bank, kSndTagBankHeader, header.Data());
       OneSound(bank, 0x501);
       return bank.Data();
     },
     [](BankTest&) {
       ASSERT_EQ(Recorded::calls.size(), 1u);
       EXPECT_EQ(Recorded::calls[0].id, 0x501u);
       EXPECT_EQ(Recorded::calls[0].bankID, 0x0B0Bu);
       EXPECT_TRUE(Recorded::calls[0].feedback);
     }},
    {"global_settings",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.F32(-24.5f);            // volume threshold, dB
         b.U32(2);                 // state groups
         b.U32(0x11).U32(250);     // group ID, default transition ms
         b.U32(1);                 // transitions
         b.U32(1).U32(2).U32(100); // from state, to state, ms
         b.U32(0x12).U32(90).U32(0);
         b.U32(3);                                     // switch groups driven by a game parameter
         b.U32(0x21);                                  // switch group ID
         b.U32(0x22);                                  // game parameter ID
         b.U32(2);                                     // points
         b.F32(0.0f).U32(0x31).U32(SndCurve_Constant); // x, switch ID, shape
         b.F32(50.0f).U32(0x32).U32(SndCurve_Constant);
         b.U32(0x26).U32(0x25).U32(2);
         b.F32(-4.0f).U32(0x35).U32(SndCurve_Constant);
         b.F32(-3.0f).U32(0x36).U32(SndCurve_Constant);
         b.U32(0x23).U32(0x24).U32(0); // a group without points registers nothing
         b.U32(2);                     // game-parameter defaults
         b.U32(0x22).F32(75.0f);       // game parameter ID, default value
         b.U32(0x25).F32(-3.5f);
         HandChunk(bank, kSndTagGlobalSettings, b.Data());
       });
     },
     [](BankTest& test) {
       auto& t = static_cast<BankChunkByHandTest&>(test);
       EXPECT_EQ(CSndVolumeThreshold::GetDb(), -24.5f);
       EXPECT_EQ(t.engine->stateMgr->SetDefaultTransitionTime(0x11, 250), SND_Success) << "group made";
       EXPECT_EQ(t.engine->stateMgr->SetDefaultTransitionTime(0x12, 90), SND_Success) << "group made";
       EXPECT_EQ(t.engine->stateMgr->SetDefaultTransitionTime(2, 90), SND_StateGroupNotFound);
       // Each switch follows its game parameter from the parameter's default on.
       EXPECT_EQ(t.engine->rtpcMgr->GetSwitch(0x21, nullptr), 0x32u) << "at the default of 75";
       EXPECT_EQ(t.engine->rtpcMgr->GetSwitch(0x26, nullptr), 0x35u) << "at the default of -3.5";
       ASSERT_EQ(t.engine->rtpcMgr->SetRTPCInternal(0x22, 10.0f, nullptr), SND_Success);
       EXPECT_EQ(t.engine->rtpcMgr->GetSwitch(0x21, nullptr), 0x31u);
       EXPECT_EQ(t.engine->rtpcMgr->GetSwitch(0x23, nullptr), 0u);
     }},
    {"bank_names",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.U32(1);                           // string kind
         b.U32(2);                           // names
         b.U32(0x41).U8(4).Bytes("Left", 4); // bank ID, name length, name
         b.U32(0x42).U8(0);                  // an empty name
         b.U32(7);                           // a second record
         b.U32(1);
         b.U32(0x43).U8(5).Bytes("Right", 5);
         HandChunk(bank, kSndTagBankNames, b.Data());
       });
     },
     [](BankTest& test) {
       auto& t = static_cast<BankChunkByHandTest&>(test);
       EXPECT_STREQ(t.bankMgr->GetBankName(0x41), "Left.bnk");
       EXPECT_STREQ(t.bankMgr->GetBankName(0x42), ".bnk");
       EXPECT_STREQ(t.bankMgr->GetBankName(0x43), "Right.bnk");
     }},
    {"environment_curves",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         // Obstruction volume: on, no scaling, two points.
         b.U8(1).U8(0).U16(2);
         b.F32(0.0f).F32(0.0f).U32(SndCurve_Linear); // x, y, shape
         b.F32(100.0f).F32(-10.0f).U32(SndCurve_Linear);
         // Obstruction low-pass: off, one point.
         b.U8(0).U8(0).U16(1);
         b.F32(0.0f).F32(40.0f).U32(SndCurve_Linear);
         // Occlusion volume: no points.
         b.U8(1).U8(0).U16(0);
         // Occlusion low-pass: on, any non-zero byte, three points.
         b.U8(0x80).U8(0).U16(3);
         b.F32(0.0f).F32(0.0f).U32(SndCurve_Linear);
         b.F32(10.0f).F32(60.0f).U32(SndCurve_Constant);
         b.F32(90.0f).F32(80.0f).U32(SndCurve_Linear);
         HandChunk(bank, kSndTagEnvironments, b.Data());
       });
     },
     [](BankTest& test) {
       auto& t = static_cast<BankChunkByHandTest&>(test);
       const CSndEnvironmentsMgr& env = *t.engine->environmentMgr;
       EXPECT_TRUE(env.IsCurveEnabled(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume));
       EXPECT_FLOAT_EQ(env.GetCurveValue(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, 50.0f),
                       -5.0f);
       EXPECT_FALSE(env.IsCurveEnabled(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass));
       EXPECT_FALSE(env.IsCurveEnabled(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::Volume));
       EXPECT_TRUE(env.IsCurveEnabled(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass));
       EXPECT_FLOAT_EQ(env.GetCurveValue(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass, 50.0f),
                       60.0f);
     }},
    {"chunks_longer_than_their_fields",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes settings;
         settings.F32(-18.0f).U32(0).U32(0).U32(0); // threshold, no groups, switches or defaults
         settings.U32(0xABABABAB);                  // bytes past the fields
         HandChunk(bank, kSndTagGlobalSettings, settings.Data());
         HandBytes curves;
         for (int curve = 0; curve < 4; ++curve) {
           curves.U8(curve == 3 ? 1 : 0).U8(0).U16(1).F32(0.0f).F32(-7.0f).U32(SndCurve_Linear);
         }
         curves.U8(9).U8(9).U8(9); // bytes past the four curves
         HandChunk(bank, kSndTagEnvironments, curves.Data());
         OneSound(bank, 0x502);
       });
     },
     [](BankTest& test) {
       auto& t = static_cast<BankChunkByHandTest&>(test);
       EXPECT_EQ(CSndVolumeThreshold::GetDb(), -18.0f);
       EXPECT_TRUE(
           t.engine->environmentMgr->IsCurveEnabled(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass));
       EXPECT_FLOAT_EQ(t.engine->environmentMgr->GetCurveValue(SndEnvCurveRow::Occlusion,
                                                               SndEnvCurveColumn::LowPass, 3.0f),
                       -7.0f);
       ASSERT_EQ(Recorded::calls.size(), 1u) << "the chunk after them is read from its own header";
       EXPECT_EQ(Recorded::calls[0].id, 0x502u);
     }},
};

TEST_P(BankChunkByHandTest, EachFieldReachesItsManager) {
  CSndBankObjectList objects;
  ASSERT_EQ(LoadFromMemory(GetParam().bank(), objects), SND_Success);
  GetParam().check(*this);
  objects.ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Chunks, BankChunkByHandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A chunk of size 0, as a writer leaves a part of the bank that holds nothing: it reads
// nothing, and the chunk after it is read from its own header.
struct EmptyChunkCase {
  const char* name;
  uint32_t tag;
};

class BankEmptyChunkByHandTest : public BankTest, public ::testing::WithParamInterface<EmptyChunkCase> {};

TEST_P(BankEmptyChunkByHandTest, ReadsNothingAndTheLoadGoesOn) {
  CSndBankObjectList objects;
  const std::vector<uint8_t> bank = BankOf([](HandBytes& b) {
    HandChunk(b, GetParam().tag, {});
    OneSound(b, 0x503);
  });
  ASSERT_EQ(LoadFromMemory(bank, objects), SND_Success);
  ASSERT_EQ(Recorded::calls.size(), 1u);
  EXPECT_EQ(Recorded::calls[0].id, 0x503u);
  objects.ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Chunks, BankEmptyChunkByHandTest,
                         ::testing::Values(EmptyChunkCase{"global_settings", kSndTagGlobalSettings},
                                           EmptyChunkCase{"media_index", kSndTagMediaIndex},
                                           EmptyChunkCase{"data", kSndTagData},
                                           EmptyChunkCase{"hierarchy", kSndTagHierarchy},
                                           EmptyChunkCase{"bank_names", kSndTagBankNames},
                                           EmptyChunkCase{"environments", kSndTagEnvironments},
                                           EmptyChunkCase{"unknown", 0x4B4E4B55}),
                         [](const auto& info) { return std::string(info.param.name); });

// Counts that run past their chunk end the load with a short read and leave the
// managers as they were; nothing is read past the bank.
struct RefusedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
};

const RefusedCase kRefused[] = {
    {"state_groups_past_the_chunk",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.F32(-30.0f).U32(2).U32(0x11).U32(250).U32(0); // a second group that is not there
         HandChunk(bank, kSndTagGlobalSettings, b.Data());
       });
     }},
    {"state_transitions_past_the_chunk",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.F32(-30.0f).U32(1).U32(0x11).U32(250).U32(0x40000000).U32(1).U32(2).U32(3);
         b.U32(0).U32(0);
         HandChunk(bank, kSndTagGlobalSettings, b.Data());
       });
     }},
    {"switch_points_past_the_chunk",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.F32(-30.0f).U32(0).U32(1).U32(0x21).U32(0x22).U32(3).F32(0.0f).U32(0x31).U32(4);
         HandChunk(bank, kSndTagGlobalSettings, b.Data());
       });
     }},
    {"bank_name_past_the_chunk",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.U32(1).U32(1).U32(0x41).U8(200).Bytes("Left", 4);
         HandChunk(bank, kSndTagBankNames, b.Data());
       });
     }},
    {"curve_points_past_the_chunk",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.U8(1).U8(0).U16(0xFFFF).F32(0.0f).F32(-20.0f).U32(SndCurve_Linear);
         HandChunk(bank, kSndTagEnvironments, b.Data());
       });
     }},
    {"item_count_past_the_chunk",
     [] {
       return BankOf([](HandBytes& bank) {
         HandBytes b;
         b.U32(0x10000000);
         HandChunk(bank, kSndTagHierarchy, b.Data());
       });
     }},
};

class BankChunkRefusedByHandTest : public BankTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BankChunkRefusedByHandTest, TheLoadFailsWithAShortReadAndChangesNothing) {
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromMemory(GetParam().bank(), objects), SND_ShortBankRead);
  EXPECT_EQ(engine->stateMgr->SetDefaultTransitionTime(0x11, 1), SND_StateGroupNotFound);
  EXPECT_EQ(engine->rtpcMgr->GetSwitch(0x21, nullptr), 0u);
  EXPECT_EQ(bankMgr->GetBankName(0x41), nullptr);
  EXPECT_FALSE(
      engine->environmentMgr->IsCurveEnabled(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume));
  ExpectNothingBehind(objects);
}

INSTANTIATE_TEST_SUITE_P(Chunks, BankChunkRefusedByHandTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The media index and its data chunk, from a bank file the engine loads: each medium is
// handed out from its offset for its size.
class BankMediaByHandTest : public BankEngineFixture {
protected:
  void WriteFile(SndUniqueID bankID, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir / (std::to_string(bankID) + ".bnk"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
};

TEST_F(BankMediaByHandTest, EachMediumLiesAtItsOffsetForItsSize) {
  constexpr SndUniqueID kBank = 0x0B0B;
  HandBytes bank;
  HandBankHeader(bank, kBank);
  HandBytes index;
  index.U32(10).U32(16).U32(40); // media ID, offset in the data, size
  index.U32(0).U32(3).U32(9);    // an empty entry
  index.U32(11).U32(61).U32(7);  // at an odd offset
  HandChunk(bank, kSndTagMediaIndex, index.Data());
  std::vector<uint8_t> data(80, 0xCC);
  const std::vector<uint8_t> ten = MediumBytes(10, 40);
  const std::vector<uint8_t> eleven = MediumBytes(11, 7);
  std::copy(ten.begin(), ten.end(), data.begin() + 16);
  std::copy(eleven.begin(), eleven.end(), data.begin() + 61);
  HandChunk(bank, kSndTagData, data);
  WriteFile(kBank, bank.Data());

  ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
  for (const SndUniqueID id : {10u, 11u}) {
    FakeBankSource source;
    ASSERT_TRUE(source.Play(id)) << id;
    EXPECT_TRUE(source.HoldsItsMedium()) << id;
  }
  FakeBankSource none;
  EXPECT_FALSE(none.Play(0));
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success);
  ExpectNoBank();
}

} // namespace
} // namespace quill::test
