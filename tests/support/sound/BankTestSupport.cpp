/*
 * Gives bank tests a small engine, banks to load and a record of what the loader handed to each
 * item reader. ResetItems hooks the shared test items so that every read lands in the static
 * Recorded lists, which tests compare with what they wrote. BankTest loads a bank from memory or a
 * stream into an object list, and ExpectNothingBehind then checks that the index is empty and the
 * pool is back at the level SetUp measured.
 */
#include "support/sound/BankTestSupport.h"

#include "sound/core/engine/CSndAction.h"
#include "support/sound/VolumeThresholdReset.h"
#include "tools/sound/SndDialogueEventWriter.h"

namespace quill::test {

void ResetItems() {
  Items::Reset();
  // The lists are static and outlive a test, so they are emptied here or one test would see the
  // calls of another.
  Recorded::calls.clear();
  Recorded::handled.clear();
  Recorded::handledSlots.clear();
  Items::onRead = [](const tools::SndTestItemRead& read) {
    ItemCall call;
    call.type = read.type;
    call.id = read.object.GetID();
    call.body.assign(read.item.body, read.item.body + read.item.size);
    call.exists = read.item.alreadyExists;
    call.feedback = read.item.feedback;
    call.bankID = read.item.bankID;
    if (read.source != nullptr) {
      // What a reader keeps it copies: the block lives only as long as the read.
      const SndSourceRecord& source = *read.source;
      call.params.assign(source.params, source.params + source.paramSize);
      // The end may touch the end of the body: a block of 3 bytes at offset 17 of a 20-byte body
      // counts as inside.
      call.paramsInBody = source.params >= read.item.body &&
                          source.params + source.paramSize <= read.item.body + read.item.size;
    }
    Recorded::calls.push_back(std::move(call));
  };
  Items::onHandled = [](uint8_t type, std::span<const uint8_t> body, CSndUsageSlot* bank) {
    ItemCall call;
    call.type = type;
    // The ID is the first word of the body, which is still recorded whole, ID included.
    plat::ByteReader(body).U32(call.id);
    call.body.assign(body.begin(), body.end());
    Recorded::handled.push_back(std::move(call));
    // Kept in step with `handled`: the slot at an index belongs to the call at the same index.
    Recorded::handledSlots.push_back(bank);
  };
}

tools::SndTestBankObject* FindFake(SndIndexTable table, SndUniqueID id) {
  CSndIndexable* const object = g_pIndex->GetTable(table).GetPtrAndAddRef(id);
  if (object == nullptr) {
    return nullptr;
  }
  // The lookup's reference is given back at once, so the pointer is good only while something
  // else, such as the load's object list, keeps the object.
  object->Release();
  return dynamic_cast<tools::SndTestBankObject*>(object);
}

tools::SndBankItemDesc FakeSoundWithSource(uint32_t id, std::vector<uint8_t> params) {
  tools::SndSourceDesc source;
  source.pluginKey = tools::PluginKey(0xC8, 0, kSndPluginTypeSource);
  // The source ID is one above the sound's, so sound 102 has source 103 and the two can't be
  // confused in a check.
  source.sourceID = id + 1;
  source.params = std::move(params);
  return FakeItem(SndBankItemType::Sound, id, tools::kSndTestWithSource, tools::SourceRecord(source));
}

tools::SndBankWriter SmallCompleteBank(uint32_t bankID) {
  using namespace tools;
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = bankID;
  header.feedback = 1;
  header.extra = {0xA1, 0xA2, 0xA3, 0xA4};
  writer.Header(header);

  SndGlobalSettingsDesc settings;
  // Loading this moves a global threshold, which TearDown puts back for later tests.
  settings.volumeThreshold = -30.0f;
  settings.stateGroups.push_back({11, 250, {{1, 2, 100}}});
  settings.switchGroups.push_back({21, 22, {{0.0f, 31, 4}, {100.0f, 32, 9}}});
  settings.paramDefaults.push_back({22, 0.5f});
  writer.GlobalSettings(settings);

  // Medium 0 is empty and medium 5 has a gap before it, so the layout covers a zero size and
  // padding as well as plain data.
  const SndMediaLayout media = LayOutMedia({{0, {}}, {5, {1, 2, 3, 4, 5}, 3}, {6, {6, 7, 8}, 0}}, 16);
  writer.MediaIndex(media);
  writer.MediaData(media);

  // The dialogue event names 102, the sound listed above it.
  writer.Hierarchy({
      StateItem(101, -3.0f, 0.0f, 0.0f, 0.0f),
      FakeSoundWithSource(102, {1, 2, 3}),
      FakeAction(103, kSndActionPlay),
      FakeItem(SndBankItemType::Event, 104),
      DialogueEventItem(105, {11}, 100, 0, {{0, InnerNode(1, 1)}, {1, 102}}),
      FakeItem(SndBankItemType::Bus, 106),
      FakeItem(SndBankItemType::Attenuation, 107),
      MakeItem(SndBankItemType::MusicSwitchContainer, 108, {1, 2}),
      FakeItem(SndBankItemType::FxCustom, 109),
  });
  writer.BankNames({{1, {{bankID, "Small"}, {0x1234, "Other"}}}});
  std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves> curves;
  // Only the first curve is filled in; the others keep their defaults.
  curves[0].enabled = true;
  curves[0].points = {{0.0f, 0.0f}, {100.0f, -12.0f}};
  writer.EnvironmentCurves(curves);
  writer.Chunk(SndBankTag('J', 'U', 'N', 'K'), {1, 2, 3});
  return writer;
}

void BankTest::SetUp() {
  engine.emplace();
  ASSERT_TRUE(engine->Ok());
  bankMgr = &engine->bankMgr;
  index = &engine->index;
  ResetItems();
  Items::RegisterAll();
  ASSERT_EQ(RestoreVolumeThreshold(), SND_Success);
  // The baseline is taken with the managers stopped and the reader without its buffer, so
  // ExpectNothingBehind must return to that same state before it compares.
  engine->StopManagers();
  baseline = engine->PoolUsed();
  ASSERT_TRUE(engine->StartManagers());
  ASSERT_EQ(reader.Init(), SND_Success);
}

void BankTest::TearDown() {
  // The reader's buffer comes from the engine's pool, so it goes before the engine does.
  reader.Term();
  Items::Reset();
  Items::UnregisterAll();
  engine.reset();
  static_cast<void>(RestoreVolumeThreshold()); // a bank's global settings move it
}

SNDRESULT BankTest::LoadFromMemory(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                                   SndBankLoadKind kind) {
  // EXPECT rather than ASSERT, since GoogleTest's fatal checks can't be used in a function that
  // returns a value.
  EXPECT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
  const SNDRESULT result = loader.ReadBank(reader, kind, objects, &media);
  // Closed after a failed load too, so the same reader can take the next bank.
  reader.CloseFile();
  return result;
}

SNDRESULT BankTest::LoadFromStream(const std::vector<uint8_t>& bank, CSndBankObjectList& objects,
                                   SndBankLoadKind kind, uint32_t blockSize) {
  tools::SndMemoryStdStream stream(bank.data(), bank.size(), blockSize);
  EXPECT_EQ(reader.SetFile(&stream), SND_Success);
  const SNDRESULT result = loader.ReadBank(reader, kind, objects, &media);
  reader.CloseFile();
  // The stream lives on this stack frame; the check shows that closing the reader also told the
  // stream to go.
  EXPECT_TRUE(stream.Destroyed());
  return result;
}

void BankTest::ExpectNothingBehind(CSndBankObjectList& objects) {
  objects.ReleaseAll();
  Items::ReleaseHeld();
  EXPECT_EQ(IndexCount(), 0u);
  EXPECT_EQ(Items::destroyed, Items::created) << "every object made went";
  engine->StopManagers();
  reader.Term();
  EXPECT_EQ(engine->PoolUsed(), baseline);
  // Started again so that the test can go on loading and TearDown finds the usual state.
  ASSERT_TRUE(engine->StartManagers());
  EXPECT_EQ(reader.Init(), SND_Success);
}

} // namespace quill::test
