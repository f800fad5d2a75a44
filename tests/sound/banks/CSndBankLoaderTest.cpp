// The chunk loop over banks made by the bank writer: what each edge case and each
// refusal gives and leaves behind, which chunk reaches whom for each load kind, items
// and their readers, the re-reads, shared objects, the master buses, the external
// handler, and settings, names and curves that a refused chunk leaves untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sound/core/engine/CSndAction.h"
#include "sound/core/syncs/CSndDialogueEvent.h"
#include "support/sound/BankTestSupport.h"

namespace {

using namespace quill::test;
using namespace quill::tools;

// No chunk the loader parses has this tag, so it stands for content that the loop has to step over
// by its declared size alone.
constexpr uint32_t kJunk = SndBankTag('J', 'U', 'N', 'K');

// A bank: its header, then what `fill` writes.
std::vector<uint8_t> Bank(const std::function<void(SndBankWriter&)>& fill,
                          uint32_t version = kSndBankVersion) {
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.version = version;
  header.bankID = 77;
  // The header is chunk 0, so the first chunk that `fill` writes is chunk 1. Cases that ask for
  // ChunkOffset(1) or ChunkOffset(2) count on this order.
  writer.Header(header);
  fill(writer);
  return writer.Bytes();
}

// `into` counts from the start of the chunk, its tag and size included. A value below
// kSndChunkHeaderSize therefore cuts inside the chunk's header, and kSndChunkHeaderSize + n leaves
// n bytes of its body.
std::vector<uint8_t> CutAt(const SndBankWriter& writer, size_t chunk, size_t into) {
  return CutBank(writer.Bytes(), writer.ChunkOffset(chunk) + into);
}

// The bank is a function and not a byte vector, so it is built when its test runs and not while
// the static table is initialised.
struct BankCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
  SNDRESULT expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, a
// failure would show the raw bytes of the struct in place of the case's name.
void PrintTo(const BankCase& c, std::ostream* os) {
  *os << c.name;
}

class BankCaseTest : public BankTest, public ::testing::WithParamInterface<BankCase> {};

// Every case runs twice, since the reader gets its bytes differently from memory and from a
// stream. Both ways have to give the same result, and both have to give back all references and
// pool memory, for refused banks as well as for good ones.
TEST_P(BankCaseTest, GivesItsResultFromMemoryAndFromAStreamAndLeavesNothingBehind) {
  const std::vector<uint8_t> bank = GetParam().bank();
  {
    CSndBankObjectList objects;
    EXPECT_EQ(LoadFromMemory(bank, objects), GetParam().expected) << "from memory";
    ExpectNothingBehind(objects);
  }
  // The fake readers keep their record in static members, which outlive the first load. It starts
  // afresh here so that the second load is not mixed with the first.
  ResetItems();
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromStream(bank, objects, SndBankLoadKind::Load, 16), GetParam().expected) << "from a stream";
  ExpectNothingBehind(objects);
}

// The parts refer to one another: game parameter 22 drives switch group 21, whose curve goes from
// switch 31 at 0 to switch 32 at 100, and the default value given last is that same parameter's.
// Tests that read back switch 21 or state group 11 depend on these IDs.
SndGlobalSettingsDesc SomeSettings() {
  SndGlobalSettingsDesc settings;
  settings.volumeThreshold = -20.0f;
  settings.stateGroups.push_back({11, 250, {{1, 2, 100}, {2, 1, 50}}});
  settings.switchGroups.push_back({21, 22, {{0.0f, 31, 4}, {100.0f, 32, 4}}});
  settings.paramDefaults.push_back({22, 0.5f});
  return settings;
}

// A complete dialogue event, because the loader reads this type without a fake reader and a
// made-up body would be refused. Its tree leads from argument value 1 to the result 102.
SndBankItemDesc SomeDialogueEvent(uint32_t id = 105) {
  return DialogueEventItem(id, {11}, 100, 0, {{0, InnerNode(1, 1)}, {1, 102}});
}

// Refusals mostly fall under two codes. A field that runs out of bytes gives SND_ShortBankRead; a
// chunk header that is cut, or a skip past the end, gives SND_BadMediaHeader. Extra bytes of the
// bank header are an exception: when they run out, the answer is SND_ShortBankRead.
const BankCase kBankCases[] = {
    {"HeaderOnly", [] { return Bank([](SndBankWriter&) {}); }, SND_Success},
    {"EndsRightAfterAChunk",
     [] { return Bank([](SndBankWriter& w) { w.Hierarchy({StateItem(1, 0, 0, 0, 0)}); }); }, SND_Success},
    {"EndsInsideAChunkHeader",
     [] {
       SndBankWriter w = HeaderOnly();
       w.Hierarchy({StateItem(1, 0, 0, 0, 0)});
       // Three bytes of the second chunk's header remain. A bank may end exactly between two
       // chunks, as the case above shows, but not with part of a header left over.
       return CutAt(w, 1, 3);
     },
     SND_BadMediaHeader},
    {"EmptyFile", [] { return std::vector<uint8_t>{}; }, SND_BadMediaHeader},
    {"Version52", [] { return Bank([](SndBankWriter&) {}, 52); }, SND_WrongBankVersion},
    {"Version54", [] { return Bank([](SndBankWriter&) {}, 54); }, SND_WrongBankVersion},
    {"FirstChunkNotABankHeader",
     [] {
       SndBankWriter w;
       // A valid header does follow, but the loop refuses a bank that does not start with one and
       // does not search further on.
       w.Hierarchy({});
       w.Header({});
       return w.Bytes();
     },
     SND_BadMediaHeader},
    {"HeaderBodyUnderSixteenBytes",
     [] {
       SndBankWriter w = HeaderOnly();
       // All 16 bytes are present in the bank, but the chunk owns only 12 of them. The limit on
       // the header's fields is thus the chunk's declared size, not the end of the bank.
       w.DeclareChunkSize(0, 12);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"CutInsideTheSixteenHeaderBytes", [] { return CutAt(HeaderOnly(), 0, kSndChunkHeaderSize + 10); },
     SND_ShortBankRead},
    {"HeaderWithExtraBytes",
     [] {
       SndBankWriter w;
       // The body is 16 + 20 bytes. A header longer than the fields the loader knows is accepted,
       // and the hierarchy behind it is found only if the 20 extra bytes are skipped.
       w.Header({.bankID = 3, .extra = std::vector<uint8_t>(20, 0xEE)});
       w.Hierarchy({StateItem(1, 0, 0, 0, 0)});
       return w.Bytes();
     },
     SND_Success},
    {"HeaderExtraBytesPastTheBank",
     [] {
       SndBankWriter w;
       w.Header({.bankID = 3, .extra = std::vector<uint8_t>(20, 0xEE)});
       // Of the 20 extra bytes 5 are left, so the header's own fields can be read and it is the
       // skip over the rest that fails.
       return CutAt(w, 0, kSndChunkHeaderSize + kSndBankHeaderSize + 5);
     },
     SND_ShortBankRead},
    {"UnknownTagSkippedBySize",
     [] {
       return Bank([](SndBankWriter& w) {
         // With 0xFF in every byte, a skip that stopped inside the body would find an unknown tag
         // with a size of about four billion, and the load would fail instead of reaching the
         // hierarchy.
         w.Chunk(kJunk, std::vector<uint8_t>(10, 0xFF));
         w.Hierarchy({StateItem(1, 0, 0, 0, 0)});
       });
     },
     SND_Success},
    // A chunk whose fields are all there but that claims more than the bank holds: what
    // is left of it cannot be skipped.
    {"ChunkClaimsMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       const size_t hierarchy = w.Hierarchy({StateItem(1, 0, 0, 0, 0)});
       // The item count takes 4 bytes, the item's header 5 and the state's body 20. The final 1 is
       // the byte that the bank does not have.
       w.DeclareChunkSize(hierarchy, 4 + 5 + 20 + 1);
       return w.Bytes();
     },
     SND_BadMediaHeader},
    {"UnknownChunkClaimsMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       w.DeclareChunkSize(w.Chunk(kJunk, std::vector<uint8_t>(10, 0xFF)), 100);
       return w.Bytes();
     },
     SND_BadMediaHeader},
    // A chunk that claims more than the bank holds and ends before a field of its own.
    {"HierarchyClaimsMoreThanTheBankBeforeItsFirstItem",
     [] {
       SndBankWriter w = HeaderOnly();
       // The body is an item count of 1 in little-endian order and nothing more. The declared 100
       // bytes leave room for the item, so it is the end of the bank, not of the chunk, that stops
       // the read.
       w.DeclareChunkSize(w.Chunk(kSndTagHierarchy, {1, 0, 0, 0}), 100);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"GlobalSettingsClaimMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       // Two of the four bytes of the volume threshold, the chunk's first field.
       w.DeclareChunkSize(w.Chunk(kSndTagGlobalSettings, {0, 0}), 40);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"MediaIndexClaimsMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       // 0xFFFFFFF0 is 12 times 357,913,940, a whole number of 12-byte index entries. The size
       // thus passes the check that refuses 13 bytes further down, and the refusal comes from the
       // bytes that are not there.
       w.DeclareChunkSize(w.MediaIndex(LayOutMedia({{5, std::vector<uint8_t>(40, 1)}})), 0xFFFFFFF0);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"DataClaimsMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       const SndMediaLayout media = LayOutMedia({{5, std::vector<uint8_t>(40, 1)}});
       w.MediaIndex(media);
       // One byte more than the 40 of the media data. The fake media code answers with success, so
       // the refusal is the loader's own. An unknown chunk with the same defect gives
       // SND_BadMediaHeader instead.
       w.DeclareChunkSize(w.MediaData(media), 41);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"BankNamesClaimMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       w.DeclareChunkSize(w.BankNames({{1, {{1, "One"}}}}), 200);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"EnvironmentCurvesClaimMoreThanTheBank",
     [] {
       SndBankWriter w = HeaderOnly();
       w.DeclareChunkSize(w.EnvironmentCurves({}), 200);
       return w.Bytes();
     },
     SND_ShortBankRead},
    {"MediaIndexNotAMultipleOfItsEntries",
     [] { return Bank([](SndBankWriter& w) { w.Chunk(kSndTagMediaIndex, std::vector<uint8_t>(13, 0)); }); },
     SND_BadMediaHeader},
    {"GlobalSettingsEmpty", [] { return Bank([](SndBankWriter& w) { w.Chunk(kSndTagGlobalSettings, {}); }); },
     SND_Success},
    {"GlobalSettingsCutInsideTheThreshold",
     [] { return Bank([](SndBankWriter& w) {
            w.Chunk(kSndTagGlobalSettings, {0, 0});
          }); },
     SND_ShortBankRead},
    {"GlobalSettingsWithTrailingBytes",
     [] {
       return Bank([](SndBankWriter& w) {
         const size_t settings = w.GlobalSettings(SomeSettings());
         w.Chunk(kJunk, {}); // the settings chunk grows by the junk chunk's header
         // The distance from chunk 1 to chunk 2 is the settings' body plus one chunk header, and
         // an empty junk chunk is exactly one header long. The settings chunk therefore swallows
         // it and ends with the bank; bytes after the last setting are skipped.
         w.DeclareChunkSize(settings, static_cast<uint32_t>(w.ChunkOffset(2) - w.ChunkOffset(1)));
       });
     },
     SND_Success},
    {"StateGroupsPastTheChunk",
     [] {
       SndGlobalSettingsDesc s = SomeSettings();
       // The declared count is one above the groups written. The reader then takes the bytes
       // behind the real group for another one, and runs out before the chunk's fields are
       // complete.
       s.extraStateGroups = 1;
       return Bank([&](SndBankWriter& w) { w.GlobalSettings(s); });
     },
     SND_ShortBankRead},
    {"TransitionsPastTheChunk",
     [] {
       SndGlobalSettingsDesc s = SomeSettings();
       s.stateGroups[0].extraTransitions = 1000;
       return Bank([&](SndBankWriter& w) { w.GlobalSettings(s); });
     },
     SND_ShortBankRead},
    {"SwitchGroupsPastTheChunk",
     [] {
       SndGlobalSettingsDesc s = SomeSettings();
       s.extraSwitchGroups = 2;
       return Bank([&](SndBankWriter& w) { w.GlobalSettings(s); });
     },
     SND_ShortBankRead},
    {"SwitchPointsPastTheChunk",
     [] {
       SndGlobalSettingsDesc s = SomeSettings();
       // This is 2 to the power of 30: multiplied by any point size divisible by 4, it becomes 0
       // in 32 bits. A length check on a 32-bit product would see only the two points really
       // written, so the count has to be checked without overflow.
       s.switchGroups[0].extraPoints = 0x40000000;
       return Bank([&](SndBankWriter& w) { w.GlobalSettings(s); });
     },
     SND_ShortBankRead},
    {"ParamDefaultsPastTheChunk",
     [] {
       SndGlobalSettingsDesc s = SomeSettings();
       s.extraParamDefaults = 1;
       return Bank([&](SndBankWriter& w) { w.GlobalSettings(s); });
     },
     SND_ShortBankRead},
    {"HierarchyWithoutItsCount",
     [] { return Bank([](SndBankWriter& w) {
            w.Chunk(kSndTagHierarchy, {1, 0});
          }); }, SND_ShortBankRead},
    {"ItemsPastTheChunk",
     [] { return Bank([](SndBankWriter& w) { w.Hierarchy({StateItem(1, 0, 0, 0, 0)}, 1); }); },
     SND_ShortBankRead},
    {"ItemCountOfFourBillion",
     [] { return Bank([](SndBankWriter& w) { w.Hierarchy({StateItem(1, 0, 0, 0, 0)}, 0xFFFFFFF0); }); },
     SND_ShortBankRead},
    {"ItemClaimsMoreThanItsChunk",
     [] {
       SndBankItemDesc item = StateItem(1, 0, 0, 0, 0);
       // The body has 20 bytes, and the chunk ends with it. An item may not reach past its chunk,
       // even by one byte.
       item.declaredSize = 21;
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item}); });
     },
     SND_ShortBankRead},
    {"SkippedItemClaimsMoreThanItsChunk",
     [] {
       SndBankItemDesc item = MakeItem(SndBankItemType::State, 5, {1, 2, 3});
       // An unknown type makes the loader skip the item instead of reading it. That is why this
       // excessive size gives SND_BadMediaHeader, while the same defect in a state gives
       // SND_ShortBankRead.
       item.rawType = 25;
       item.declaredSize = 40;
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item}); });
     },
     SND_BadMediaHeader},
    {"ItemShorterThanItsID",
     [] {
       SndBankItemDesc item;
       item.type = SndBankItemType::Sound;
       // The body is set by hand because MakeItem would put a full four-byte ID in front. Here
       // only three bytes exist, too few for the ID.
       item.body = {1, 2, 3};
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item}); });
     },
     SND_ShortBankRead},
    {"ActionShorterThanItsType",
     [] {
       // The ID is complete, but only two of the four bytes of the type word follow it.
       SndBankItemDesc item = MakeItem(SndBankItemType::Action, 9, {0x11, 0x40});
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item}); });
     },
     SND_ShortBankRead},
    {"ItemRefusedByItsReader",
     [] {
       return Bank([](SndBankWriter& w) {
         // The state before the failing sound has already been made and listed. It must still be
         // released afterwards, which the check for leftovers confirms.
         w.Hierarchy({StateItem(1, 0, 0, 0, 0), FakeItem(SndBankItemType::Sound, 2, kSndTestFail)});
       });
     },
     kSndTestReadFailure},
    {"SourceRecordPastItsItem",
     [] {
       SndBankItemDesc item = FakeSoundWithSource(2, {1, 2, 3, 4});
       // The record now runs past the end of its item while the chunk and the bank are still
       // whole, so the item's size has to bound the read as well.
       item.body.resize(item.body.size() - 2);
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item}); });
     },
     SND_ShortBankRead},
    {"DialogueEventRefused",
     [] {
       SndBankItemDesc item = SomeDialogueEvent();
       // The loss of one byte gives SND_BadMediaHeader here, whereas sounds and actions that are
       // cut short give SND_ShortBankRead. The dialogue event judges its own body.
       item.body.pop_back();
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item}); });
     },
     SND_BadMediaHeader},
    {"DialogueEventRead", [] { return Bank([](SndBankWriter& w) { w.Hierarchy({SomeDialogueEvent()}); }); },
     SND_Success},
    {"UnknownItemTypeSkipped",
     [] {
       SndBankItemDesc item = MakeItem(SndBankItemType::State, 5, {1, 2, 3});
       // The raw type replaces State in the written item. The state that follows is there to be
       // read, which works only if the skip lands exactly on it.
       item.rawType = 25;
       return Bank([&](SndBankWriter& w) { w.Hierarchy({item, StateItem(1, 0, 0, 0, 0)}); });
     },
     SND_Success},
    {"MusicItemWithoutAMusicEngineSkipped",
     [] {
       return Bank([](SndBankWriter& w) {
         // No external handler is set in this suite, so the music item is skipped like an unknown
         // type. With a handler it would be handed over, as the tests further down show.
         w.Hierarchy(
             {MakeItem(SndBankItemType::MusicSwitchContainer, 5, {1, 2, 3}), StateItem(1, 0, 0, 0, 0)});
       });
     },
     SND_Success},
    {"BankNamesPastTheChunk",
     [] { return Bank([](SndBankWriter& w) {
            w.BankNames({{1, {{1, "One"}}, 1}});
          }); }, SND_ShortBankRead},
    {"BankNameCutShort",
     [] {
       return Bank([](SndBankWriter& w) {
         // The bytes are type 1, a count of 1, bank ID 9 and a name length of 10, followed by only
         // three letters.
         w.Chunk(kSndTagBankNames, {1, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 10, 'a', 'b', 'c'});
       });
     },
     SND_ShortBankRead},
    {"BankNamesWithAStrayByte",
     [] {
       return Bank([](SndBankWriter& w) {
         SndBankWriter names;
         names.BankNames({{1, {{1, "One"}}}});
         std::vector<uint8_t> body = names.Bytes();
         body.erase(body.begin(), body.begin() + kSndChunkHeaderSize);
         // Groups of names follow one another until the chunk ends, with no count in front. A
         // single byte left over therefore counts as the start of another group, whereas the
         // global settings let trailing bytes pass.
         body.push_back(0);
         w.Chunk(kSndTagBankNames, body);
       });
     },
     SND_ShortBankRead},
    {"EnvironmentPointsPastTheChunk",
     [] {
       std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves> curves;
       // Index 3 is the last of the four curves, so the four bytes removed below come out of its
       // last point and the three curves before it stay complete.
       curves[3].points = {{0, 0}, {1, 1}};
       std::vector<uint8_t> body = WriteEnvironmentCurves(curves);
       body.resize(body.size() - 4);
       return Bank([&](SndBankWriter& w) { w.Chunk(kSndTagEnvironments, body); });
     },
     SND_ShortBankRead},
    {"EnvironmentCurvesCutInAHeader",
     [] { return Bank([](SndBankWriter& w) {
            w.Chunk(kSndTagEnvironments, {1, 0, 0});
          }); },
     SND_ShortBankRead},
    {"EnvironmentCurvesEmpty",
     [] { return Bank([](SndBankWriter& w) { w.Chunk(kSndTagEnvironments, {}); }); }, SND_Success},
    {"SecondMediaIndexAndDataSkipped",
     [] {
       return Bank([](SndBankWriter& w) {
         const SndMediaLayout media = LayOutMedia({{5, {1, 2, 3}}});
         // Only the first index and the first data chunk are used. The second pair is passed over
         // by size and is not an error.
         w.MediaIndex(media);
         w.MediaData(media);
         w.MediaIndex(media);
         w.MediaData(media);
       });
     },
     SND_Success},
    {"EveryChunkTwice",
     [] {
       SndBankWriter w = SmallCompleteBank();
       SndBankWriter twice = SmallCompleteBank();
       std::vector<uint8_t> bank = w.Bytes();
       const std::vector<uint8_t> again = twice.Bytes();
       // Copying starts at chunk 1, so the second bank's header is left out and only its content
       // is repeated. The same IDs then occur twice in one load, and the references taken for them
       // still have to balance at the end.
       bank.insert(bank.end(), again.begin() + static_cast<std::ptrdiff_t>(twice.ChunkOffset(1)),
                   again.end());
       return bank;
     },
     SND_Success},
};

// The last argument turns each case's name into the test's name. GoogleTest requires these names
// to be unique and to hold letters, digits or underscores only, a rule for new entries in the
// table.
INSTANTIATE_TEST_SUITE_P(, BankCaseTest, ::testing::ValuesIn(kBankCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Load kinds decide where the media chunks go; the rest is read in every kind.
struct KindCase {
  const char* name;
  SndBankLoadKind kind;
  std::vector<int> mediaCalls; // FakeBankMedia::Call::what
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.name;
}

class LoadKindTest : public BankTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(LoadKindTest, DispatchesTheMediaChunksAndReadsTheRest) {
  // The fake media code reads 16 of these 100 bytes by default and leaves 84 to the loop. The
  // hierarchy is written after the data so that its item is found only if those 84 are skipped.
  const std::vector<uint8_t> data(100, 7);
  const std::vector<uint8_t> bank = Bank([&](SndBankWriter& w) {
    const SndMediaLayout media = LayOutMedia({{5, data}});
    w.MediaIndex(media);
    w.MediaData(media);
    w.Hierarchy({StateItem(1, 0, 0, 0, 0)});
  });
  CSndBankObjectList objects;
  ASSERT_EQ(LoadFromMemory(bank, objects, GetParam().kind), SND_Success);
  std::vector<int> calls;
  for (const auto& call : media.calls) {
    calls.push_back(call.what);
  }
  EXPECT_EQ(calls, GetParam().mediaCalls);
  // PrepareStructure passes no media chunk on, so there may be nothing to look at here. The 12
  // bytes below are the index entry of the single media.
  if (!media.calls.empty()) {
    EXPECT_EQ(media.calls[0].size, 12u);
    EXPECT_EQ(media.calls[1].size, 100u);
    EXPECT_EQ(media.calls[1].bytes, std::vector<uint8_t>(16, 7)) << "what it read of the body";
  }
  ASSERT_EQ(Recorded::calls.size(), 1u) << "the item after the partly read data chunk";
  EXPECT_EQ(Recorded::calls[0].id, 1u);
  ExpectNothingBehind(objects);
}

INSTANTIATE_TEST_SUITE_P(, LoadKindTest,
                         ::testing::Values(KindCase{"Load", SndBankLoadKind::Load, {0, 1}},
                                           KindCase{"PrepareAll", SndBankLoadKind::PrepareAll, {0, 2}},
                                           KindCase{
                                               "PrepareStructure", SndBankLoadKind::PrepareStructure, {}},
                                           KindCase{"PrepareMedia", SndBankLoadKind::PrepareMedia, {0, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BankTest, AMediaCodeCannotReadPastItsChunk) {
  // The fake takes the smaller of this and the chunk's size, here all 100 bytes, so nothing
  // remains for the loop to skip before the next chunk.
  media.dataRead = 1000;
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) {
    const SndMediaLayout layout = LayOutMedia({{5, std::vector<uint8_t>(100, 3)}});
    // There is no index in front: a data chunk is handed on without one.
    w.MediaData(layout);
    w.Hierarchy({StateItem(1, 0, 0, 0, 0)});
  });
  CSndBankObjectList objects;
  ASSERT_EQ(LoadFromStream(bank, objects, SndBankLoadKind::Load, 8), SND_Success);
  ASSERT_EQ(media.calls.size(), 1u);
  EXPECT_EQ(media.calls[0].bytes, std::vector<uint8_t>(100, 3));
  EXPECT_EQ(Recorded::calls.size(), 1u);
}

TEST_F(BankTest, OnlyTheFirstMediaIndexAndDataCount) {
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) {
    const SndMediaLayout first = LayOutMedia({{5, std::vector<uint8_t>(20, 1)}});
    // Two media make this index 24 bytes long against 12 for the first, and their data differs
    // too. The sizes and bytes recorded below thus show which pair was used.
    const SndMediaLayout second = LayOutMedia({{6, std::vector<uint8_t>(30, 2)}, {7, {3}}});
    w.MediaIndex(first);
    w.MediaData(first);
    w.MediaIndex(second);
    w.MediaData(second);
  });
  CSndBankObjectList objects;
  ASSERT_EQ(LoadFromMemory(bank, objects), SND_Success);
  ASSERT_EQ(media.calls.size(), 2u);
  EXPECT_EQ(media.calls[0].size, 12u);
  EXPECT_EQ(media.calls[0].bytes[0], 5u);
  EXPECT_EQ(media.calls[1].bytes, std::vector<uint8_t>(16, 1));
}

TEST_F(BankTest, AMediaFailureEndsTheLoad) {
  media.answer = SND_InsufficientMemory;
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromMemory(SmallCompleteBank().Bytes(), objects), SND_InsufficientMemory);
  ExpectNothingBehind(objects);
}

TEST_F(BankTest, ItemsReachTheirReadersWithTheirIDsAndBodies) {
  // Without a handler the types 10 to 13 would be skipped, and the comparison with the four
  // handled items would fail.
  bankMgr->SetExternalBankHandler(&Items::MusicHandler);
  std::vector<SndBankItemDesc> items;
  // Each type gets exactly one item, in order, so the item of a type is at index type - 1 and its
  // ID is 1000 + type. The checks below look items up that way.
  for (uint8_t type = 1; type <= 19; ++type) {
    if (type == 15) {
      items.push_back(SomeDialogueEvent(1015));
    } else if (type == 3) {
      items.push_back(FakeAction(1000 + type, ActionTypeWord(kSndActionKindStop, 0x10)));
    } else {
      items.push_back(FakeItem(static_cast<SndBankItemType>(type), 1000 + type, 0, {type, type}));
    }
  }
  SndBankWriter writer = HeaderOnly(4242, 1);
  writer.Hierarchy(items);
  CSndBankObjectList objects;
  // Only the pointer's identity matters: the handler has to receive the very value passed in. A
  // list lies at this address, so nothing may use it as a slot.
  auto* const slot = reinterpret_cast<CSndUsageSlot*>(&objects);
  reader.SetMemory(writer.Bytes().data(), 0); // replaced below
  const std::vector<uint8_t> bank = writer.Bytes();
  ASSERT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
  // The loader is called directly because the fixture's load helpers have no parameter for the
  // slot.
  ASSERT_EQ(loader.ReadBank(reader, SndBankLoadKind::Load, objects, &media, slot), SND_Success);
  reader.CloseFile();
  EXPECT_EQ(loader.GetBankID(), 4242u);
  EXPECT_TRUE(loader.HasFeedbackData());

  std::vector<uint8_t> types;
  for (const ItemCall& call : Recorded::calls) {
    types.push_back(call.type);
    const SndBankItemDesc& item = items[call.type - 1];
    EXPECT_EQ(call.id, 1000u + call.type);
    EXPECT_EQ(call.body, item.body);
    EXPECT_FALSE(call.exists);
    EXPECT_TRUE(call.feedback);
    EXPECT_EQ(call.bankID, 4242u);
  }
  // Missing are 10 to 13, which go to the external handler, and 15, which the loader reads itself.
  // The remaining fourteen come in bank order.
  EXPECT_EQ(types, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 16, 17, 18, 19}));
  std::vector<uint8_t> handled;
  for (const ItemCall& call : Recorded::handled) {
    handled.push_back(call.type);
    EXPECT_EQ(call.body, items[call.type - 1].body);
    EXPECT_FALSE(call.exists) << "the header in front of the body is the item's";
  }
  EXPECT_EQ(handled, (std::vector<uint8_t>{10, 11, 12, 13}));
  EXPECT_EQ(Recorded::handledSlots, std::vector<CSndUsageSlot*>(4, slot));

  // Fourteen from the registered readers and the dialogue event, each in its table.
  EXPECT_EQ(objects.Count(), 15u);
  for (uint8_t type : types) {
    EXPECT_NE(FindFake(Items::TableOf(type), 1000u + type), nullptr) << int{type};
  }
  CSndIndexable* const dialogue = index->GetTable(SndIndexTable::DialogueEvents).GetPtrAndAddRef(1015);
  ASSERT_NE(dialogue, nullptr);
  // Types 1 to 9 fill places 0 to 8 and type 14 takes place 9, since the handler's four items are
  // not listed. Type 15 is therefore at place 10.
  EXPECT_EQ(dialogue, objects.Get(10)) << "listed in bank order";
  // This gives back the reference that GetPtrAndAddRef took. Without it the event would outlive
  // the list and the check for leftovers would fail.
  EXPECT_EQ(dialogue->Release(), 1u) << "the list's reference alone";
  ExpectNothingBehind(objects);
}

TEST_F(BankTest, TheExternalHandlersAnswerDecides) {
  bankMgr->SetExternalBankHandler(&Items::MusicHandler);
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) {
    SndBankItemDesc unknown = MakeItem(SndBankItemType::State, 5, {9});
    unknown.rawType = 42;
    w.Hierarchy({unknown, MakeItem(SndBankItemType::MusicTrack, 6, {1}), StateItem(1, 0, 0, 0, 0)});
  });
  {
    CSndBankObjectList objects;
    EXPECT_EQ(LoadFromStream(bank, objects), SND_Success) << "42 is not the handler's: skipped";
    EXPECT_EQ(Recorded::handled.size(), 1u);
    EXPECT_EQ(Recorded::calls.size(), 1u);
    ExpectNothingBehind(objects);
  }
  ResetItems();
  // Set after the reset so that the reset cannot undo it. The handler's code has to come out of
  // the load unchanged.
  Items::handlerAnswer = SND_InsufficientMemory;
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromStream(bank, objects), SND_InsufficientMemory);
  EXPECT_TRUE(Recorded::calls.empty()) << "the load stops at the failing item";
  ExpectNothingBehind(objects);
}

TEST_F(BankTest, ObjectsThatCannotBeMadeFailTheItem) {
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) {
    w.Hierarchy(
        {StateItem(1, 0, 0, 0, 0), FakeAction(2, kSndActionPlay), FakeItem(SndBankItemType::Event, 3)});
  });
  // The failure moves along the three items. With 1, for example, the state is made and listed,
  // the action cannot be made, and the load ends with SND_Fail and one listed object.
  for (int failFrom = 0; failFrom < 3; ++failFrom) {
    ResetItems();
    Items::failCreationFrom = failFrom;
    CSndBankObjectList objects;
    EXPECT_EQ(LoadFromMemory(bank, objects), SND_Fail) << "creation " << failFrom;
    EXPECT_EQ(objects.Count(), static_cast<uint32_t>(failFrom));
    ExpectNothingBehind(objects);
  }
}

TEST_F(BankTest, AnEventEntersItsTableOnlyOnceRead) {
  const std::vector<uint8_t> refused =
      Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::Event, 3, kSndTestFail)}); });
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromMemory(refused, objects), kSndTestReadFailure);
  EXPECT_EQ(index->GetTable(SndIndexTable::Events).GetCount(), 0u);
  EXPECT_EQ(Items::destroyed, 1);
  // The same ID again, into the same list. Had the refused event stayed in the table, this load
  // would find it there instead of making a new one.
  const std::vector<uint8_t> read =
      Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::Event, 3)}); });
  ASSERT_EQ(LoadFromMemory(read, objects), SND_Success);
  EXPECT_NE(FindFake(SndIndexTable::Events, 3), nullptr);
  ExpectNothingBehind(objects);
}

// Listed objects a later bank reads again, and those it only lists.
struct RereadCase {
  const char* name;
  SndBankItemDesc first;
  SndBankItemDesc second;
  bool reread;
};

void PrintTo(const RereadCase& c, std::ostream* os) {
  *os << c.name;
}

class RereadTest : public BankTest, public ::testing::WithParamInterface<RereadCase> {};

TEST_P(RereadTest, ASecondBankCompletesWhatIsNotComplete) {
  const RereadCase& c = GetParam();
  const std::vector<uint8_t> first = Bank([&](SndBankWriter& w) { w.Hierarchy({c.first}); });
  const std::vector<uint8_t> second = Bank([&](SndBankWriter& w) { w.Hierarchy({c.second}); });
  CSndBankObjectList a;
  CSndBankObjectList b;
  ASSERT_EQ(LoadFromMemory(first, a), SND_Success);
  ASSERT_EQ(LoadFromStream(second, b), SND_Success);
  ASSERT_EQ(Recorded::calls.size(), c.reread ? 2u : 1u);
  if (c.reread) {
    EXPECT_TRUE(Recorded::calls[1].exists);
    EXPECT_EQ(Recorded::calls[1].body, c.second.body);
  }
  EXPECT_EQ(Items::created, 1);
  ASSERT_EQ(b.Count(), 1u);
  EXPECT_EQ(a.Get(0), b.Get(0)) << "one object, listed by both";
  // The first list lets go before the second, which shows that the second load took a reference of
  // its own when it listed the existing object.
  a.ReleaseAll();
  EXPECT_EQ(Items::destroyed, 0) << "the second bank still holds it";
  ExpectNothingBehind(b);
}

// Sounds and feedback nodes are read again until a read marks them complete, and play actions
// unless their word has bit 29. Stop actions, states and buses are only listed. The object already
// made decides, not the new item: the second word of PlayActionWithBit29 lacks the bit.
INSTANTIATE_TEST_SUITE_P(
    , RereadTest,
    ::testing::Values(
        RereadCase{"IncompleteSound", FakeItem(SndBankItemType::Sound, 7),
                   FakeItem(SndBankItemType::Sound, 7, 0, {9}), true},
        RereadCase{"CompleteSound", FakeItem(SndBankItemType::Sound, 7, kSndTestComplete),
                   FakeItem(SndBankItemType::Sound, 7), false},
        RereadCase{"IncompleteFeedbackNode", FakeItem(SndBankItemType::FeedbackNode, 7),
                   FakeItem(SndBankItemType::FeedbackNode, 7, kSndTestComplete), true},
        RereadCase{"CompleteFeedbackNode", FakeItem(SndBankItemType::FeedbackNode, 7, kSndTestComplete),
                   FakeItem(SndBankItemType::FeedbackNode, 7), false},
        RereadCase{"PlayAction", FakeAction(7, kSndActionPlay), FakeAction(7, kSndActionPlay), true},
        RereadCase{"PlayActionWithBit29", FakeAction(7, ActionTypeWord(0x4000, 0x10, true, 0, true)),
                   FakeAction(7, kSndActionPlay), false},
        RereadCase{"StopAction", FakeAction(7, ActionTypeWord(kSndActionKindStop, 0x10)),
                   FakeAction(7, ActionTypeWord(kSndActionKindStop, 0x10)), false},
        RereadCase{"State", StateItem(7, 1, 0, 0, 0), StateItem(7, 2, 0, 0, 0), false},
        RereadCase{"Bus", FakeItem(SndBankItemType::Bus, 7), FakeItem(SndBankItemType::Bus, 7), false},
        // The node table holds both: the bus is listed, not read as a sound.
        RereadCase{"SoundSharingABussID", FakeItem(SndBankItemType::Bus, 7),
                   FakeItem(SndBankItemType::Sound, 7), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BankTest, AFailedRereadGivesBackItsReference) {
  CSndBankObjectList a;
  CSndBankObjectList b;
  ASSERT_EQ(
      LoadFromMemory(Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::Sound, 7)}); }), a),
      SND_Success);
  EXPECT_EQ(LoadFromMemory(Bank([](SndBankWriter& w) {
                             w.Hierarchy({FakeItem(SndBankItemType::Sound, 7, kSndTestFail)});
                           }),
                           b),
            kSndTestReadFailure);
  // The lookup finds the first bank's sound and takes a reference for the second. When the read
  // fails, the sound is not listed, so that reference must be given back at once or nobody would
  // release it.
  EXPECT_EQ(b.Count(), 0u);
  a.ReleaseAll();
  EXPECT_EQ(Items::destroyed, 1) << "no reference left behind by the failed read";
  ExpectNothingBehind(b);
}

TEST_F(BankTest, ADialogueEventListedAgainIsNotReadAgain) {
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) { w.Hierarchy({SomeDialogueEvent()}); });
  CSndBankObjectList a;
  CSndBankObjectList b;
  ASSERT_EQ(LoadFromMemory(bank, a), SND_Success);
  ASSERT_EQ(LoadFromMemory(bank, b), SND_Success);
  ASSERT_EQ(b.Count(), 1u);
  EXPECT_EQ(a.Get(0), b.Get(0));
  // No fake reader counts the reads of a dialogue event. The test checks instead that both lists
  // hold one object and that its tree still leads from 1 to 102.
  const uint32_t arguments[] = {1};
  EXPECT_EQ(static_cast<CSndDialogueEvent*>(b.Get(0))->Resolve(arguments, 1), 102u);
  a.ReleaseAll();
  ExpectNothingBehind(b);
}

TEST_F(BankTest, TheMasterBusIsForgottenOnceBeforeTheFirstBusEverRead) {
  const std::vector<uint8_t> noBus = Bank([](SndBankWriter& w) { w.Hierarchy({StateItem(1, 0, 0, 0, 0)}); });
  const std::vector<uint8_t> buses = Bank([](SndBankWriter& w) {
    w.Hierarchy({FakeItem(SndBankItemType::Bus, 5), FakeItem(SndBankItemType::Bus, 6)});
  });
  const std::vector<uint8_t> more =
      Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::Bus, 8)}); });
  CSndBankObjectList a;
  CSndBankObjectList b;
  CSndBankObjectList c;
  ASSERT_EQ(LoadFromMemory(noBus, a), SND_Success);
  EXPECT_EQ(Items::masterBusClears, 0);
  // The flag belongs to the loader and lasts from one load to the next. A bank without buses
  // leaves it unset, the two buses of the second bank cause one clear between them, and the third
  // bank causes none.
  EXPECT_FALSE(loader.BusRead());
  ASSERT_EQ(LoadFromMemory(buses, b), SND_Success);
  EXPECT_EQ(Items::masterBusClears, 1);
  EXPECT_TRUE(loader.BusRead());
  ASSERT_EQ(LoadFromMemory(more, c), SND_Success);
  EXPECT_EQ(Items::masterBusClears, 1);
  a.ReleaseAll();
  b.ReleaseAll();
  ExpectNothingBehind(c);
}

TEST_F(BankTest, TheMasterFeedbackBusIsPutBackUnlessTheBankMadeOne) {
  SndTestBankObject* const old = Items::Make(16, 900);
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(Items::masterMotionBus, old) << "the first feedback bus made";
  old->Release(); // the creator's: the master slot's stays

  CSndBankObjectList a;
  ASSERT_EQ(LoadFromMemory(Bank([](SndBankWriter& w) { w.Hierarchy({StateItem(1, 0, 0, 0, 0)}); }), a),
            SND_Success);
  // Before the first bus has been read, a load empties the master feedback slot so that a bank can
  // fill it. This bank has no feedback bus, so the old one returns.
  EXPECT_EQ(Items::masterMotionBus, old) << "put back";

  CSndBankObjectList b;
  ASSERT_EQ(LoadFromMemory(
                Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::FeedbackBus, 5)}); }), b),
            SND_Success);
  ASSERT_NE(Items::masterMotionBus, nullptr);
  EXPECT_EQ(Items::masterMotionBus->GetID(), 5u) << "the bank's own stays";
  EXPECT_EQ(FindFake(SndIndexTable::AudioNodes, 900), nullptr) << "the old one's last reference went";

  // Once a bus has been read, loads leave the master feedback bus alone.
  CSndBankObjectList c;
  ASSERT_EQ(
      LoadFromMemory(Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::Bus, 6)}); }), c),
      SND_Success);
  CSndBankObjectList d;
  // The slot is no longer emptied before the load, so feedback bus 7 finds bus 5 in it and does
  // not take its place.
  ASSERT_EQ(LoadFromMemory(
                Bank([](SndBankWriter& w) { w.Hierarchy({FakeItem(SndBankItemType::FeedbackBus, 7)}); }), d),
            SND_Success);
  EXPECT_EQ(Items::masterMotionBus->GetID(), 5u);
  a.ReleaseAll();
  b.ReleaseAll();
  c.ReleaseAll();
  ExpectNothingBehind(d);
}

TEST_F(BankTest, GlobalSettingsReachTheManagersWhole) {
  SndGlobalSettingsDesc settings = SomeSettings();
  // 100 lies on the curve's second point and so gives switch 32, which cannot be confused with the
  // 31 expected at 0. The 0.5 of SomeSettings lies close to the first point. The refused copy is
  // made afterwards and has the same value.
  settings.paramDefaults[0].value = 100.0f;
  SndGlobalSettingsDesc refused = settings;
  refused.extraParamDefaults = 1;
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromMemory(Bank([&](SndBankWriter& w) { w.GlobalSettings(refused); }), objects),
            SND_ShortBankRead);
  // Used as a probe: the call succeeds only for a group that exists. The refused chunk had its
  // state group complete and failed later, so nothing may be applied until the whole chunk has
  // been read.
  EXPECT_EQ(engine->stateMgr->SetDefaultTransitionTime(11, 1), SND_StateGroupNotFound)
      << "no group from a refused chunk";
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), CSndVolumeThreshold::kMinDb);
  EXPECT_EQ(engine->rtpcMgr->GetSwitch(21, nullptr), 0u) << "no switch curve";

  ASSERT_EQ(LoadFromStream(Bank([&](SndBankWriter& w) { w.GlobalSettings(settings); }), objects,
                           SndBankLoadKind::PrepareStructure, 4),
            SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -20.0f);
  EXPECT_EQ(CSndVolumeThreshold::GetPriority(), kSndThresholdPriorityBank);
  EXPECT_EQ(engine->stateMgr->SetDefaultTransitionTime(11, 250), SND_Success) << "the group exists";
  // The switch follows game parameter 22 through the curve, from its default on.
  EXPECT_EQ(engine->rtpcMgr->GetSwitch(21, nullptr), 32u);
  ASSERT_EQ(engine->rtpcMgr->SetRTPCInternal(22, 0.0f, nullptr), SND_Success);
  EXPECT_EQ(engine->rtpcMgr->GetSwitch(21, nullptr), 31u);
}

TEST_F(BankTest, ABanksThresholdYieldsToTheGames) {
  ASSERT_EQ(CSndVolumeThreshold::Set(-40.0f, kSndThresholdPriorityApi), SND_Success);
  CSndBankObjectList objects;
  ASSERT_EQ(LoadFromMemory(Bank([](SndBankWriter& w) { w.GlobalSettings(SomeSettings()); }), objects),
            SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -40.0f);
  // Out of range: kept, and the bank still loads.
  SndGlobalSettingsDesc loud = SomeSettings();
  loud.volumeThreshold = 6.0f;
  // The priority goes down so that the bank's value is no longer turned away for its rank. Only
  // its range, 6 dB, can now be the reason that -40 stays.
  CSndVolumeThreshold::SetPriority(kSndThresholdPriorityStartUp);
  EXPECT_EQ(LoadFromMemory(Bank([&](SndBankWriter& w) { w.GlobalSettings(loud); }), objects), SND_Success);
  EXPECT_EQ(CSndVolumeThreshold::GetDb(), -40.0f);
}

TEST_F(BankTest, BankNamesGoToTheMapWholeAndTheFirstNameStays) {
  CSndBankObjectList objects;
  const std::vector<uint8_t> refused = Bank([](SndBankWriter& w) {
    // The first entry, ID 9 with "One", is complete. The second, ID 8, declares ten letters and
    // has one, and that alone keeps the first out of the map.
    w.Chunk(kSndTagBankNames, {1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 3, 'O', 'n', 'e', 8, 0, 0, 0, 10, 'T'});
  });
  EXPECT_EQ(LoadFromMemory(refused, objects), SND_ShortBankRead);
  EXPECT_EQ(bankMgr->GetBankName(9), nullptr) << "nothing of a refused chunk";

  ASSERT_EQ(bankMgr->SetBankName(8, "Eight"), SND_Success);
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) {
    // ID 8 already has a name, which stays. The group of type 2 is empty, which is allowed, and
    // 255 letters are the most that the one-byte length can declare.
    w.BankNames({{1, {{9, "Nine"}, {8, "NotEight"}}}, {2, {}}, {7, {{10, std::string(255, 'x')}}}});
  });
  ASSERT_EQ(LoadFromStream(bank, objects), SND_Success);
  EXPECT_STREQ(bankMgr->GetBankName(9), "Nine.bnk");
  EXPECT_STREQ(bankMgr->GetBankName(8), "Eight.bnk");
  EXPECT_EQ(bankMgr->GetBankName(10), std::string(255, 'x') + ".bnk");
}

TEST_F(BankTest, ARefusedCurveChunkLeavesTheCurvesInForce) {
  std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves> curves;
  curves[0].enabled = true;
  // Halfway between the two points the curve gives -5, the value read back at 50 here and again
  // after the refused chunk.
  curves[0].points = {{0.0f, 0.0f}, {100.0f, -10.0f}};
  CSndBankObjectList objects;
  ASSERT_EQ(LoadFromMemory(Bank([&](SndBankWriter& w) { w.EnvironmentCurves(curves); }), objects),
            SND_Success);
  EXPECT_FLOAT_EQ(
      engine->environmentMgr->GetCurveValue(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, 50.0f),
      -5.0f);

  std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves> other;
  for (SndEnvCurveDesc& curve : other) {
    curve.enabled = true;
    // These curves are flat at -1 and all enabled. The first three are complete in the refused
    // chunk, so applying them one by one would show as -1 in place of -5, or as a low-pass curve
    // switched on.
    curve.points = {{0.0f, -1.0f}, {100.0f, -1.0f}};
  }
  std::vector<uint8_t> body = WriteEnvironmentCurves(other);
  body.pop_back(); // the fourth curve's last point runs past the chunk
  EXPECT_EQ(LoadFromMemory(Bank([&](SndBankWriter& w) { w.Chunk(kSndTagEnvironments, body); }), objects),
            SND_ShortBankRead);
  EXPECT_FLOAT_EQ(
      engine->environmentMgr->GetCurveValue(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::Volume, 50.0f),
      -5.0f);
  EXPECT_FALSE(
      engine->environmentMgr->IsCurveEnabled(SndEnvCurveRow::Obstruction, SndEnvCurveColumn::LowPass));
  EXPECT_FALSE(engine->environmentMgr->IsCurveEnabled(SndEnvCurveRow::Occlusion, SndEnvCurveColumn::LowPass));
}

TEST_F(BankTest, ChunksAppliedBeforeAFailureStayAndOnlyTheListRemains) {
  const std::vector<uint8_t> bank = Bank([](SndBankWriter& w) {
    w.GlobalSettings(SomeSettings());
    w.Hierarchy({StateItem(1, 0, 0, 0, 0), FakeItem(SndBankItemType::Sound, 2)});
    // Sound 4 fails after state 1, sound 2 and bus 3 were listed, which gives the count of 3. The
    // index holds 3 as well, so the failed sound has left its table. The names behind it are not
    // reached.
    w.Hierarchy({FakeItem(SndBankItemType::Bus, 3), FakeItem(SndBankItemType::Sound, 4, kSndTestFail)});
    w.BankNames({{1, {{5, "Five"}}}});
  });
  CSndBankObjectList objects;
  EXPECT_EQ(LoadFromMemory(bank, objects), kSndTestReadFailure);
  EXPECT_EQ(engine->stateMgr->SetDefaultTransitionTime(11, 250), SND_Success);
  EXPECT_EQ(bankMgr->GetBankName(5), nullptr);
  EXPECT_EQ(objects.Count(), 3u);
  EXPECT_EQ(IndexCount(), 3u);
  ExpectNothingBehind(objects);
}

TEST_F(BankTest, AParameterBlockLivesOnlyWhileItsItemIsRead) {
  std::vector<SndBankItemDesc> items;
  std::vector<uint8_t> params(300);
  for (size_t i = 0; i < params.size(); ++i) {
    params[i] = static_cast<uint8_t>(i);
  }
  // Past the reader's 256-byte buffer when read from a stream: the item comes copied.
  items.push_back(FakeSoundWithSource(1, params));
  items.push_back(FakeSoundWithSource(2, {4, 5, 6}));
  const std::vector<uint8_t> bank = Bank([&](SndBankWriter& w) { w.Hierarchy(items); });
  CSndBankObjectList a;
  CSndBankObjectList b;
  ASSERT_EQ(LoadFromMemory(bank, a), SND_Success);
  // Copied because the record is cleared before the second load.
  const std::vector<ItemCall> fromMemory = Recorded::calls;
  // Released before the bank is read again. Otherwise the second load would find sounds 1 and 2 in
  // the index, and the two records could not be equal.
  a.ReleaseAll();
  Recorded::calls.clear();
  ASSERT_EQ(LoadFromStream(bank, b, SndBankLoadKind::Load, 32), SND_Success);
  // The comparison covers the body, the parameter block and whether the block lay inside the body.
  // The checks on the memory load below therefore hold for the stream too.
  EXPECT_EQ(Recorded::calls, fromMemory);
  ASSERT_EQ(fromMemory.size(), 2u);
  EXPECT_EQ(fromMemory[0].params, params);
  EXPECT_TRUE(fromMemory[0].paramsInBody);
  EXPECT_EQ(fromMemory[1].params, (std::vector<uint8_t>{4, 5, 6}));
  ExpectNothingBehind(b);
}

} // namespace
