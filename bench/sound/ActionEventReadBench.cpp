// What a bank load pays for its actions and events: 1000 action items of the kinds a
// bank holds most (plays with their fade, stops and pauses with exception lists, value
// actions, state and game-parameter actions) and 200 events of five actions each, made
// and read by the hierarchy's readers. Against it, in the same loop and alternating with
// it, a plain plat::ByteReader pass that reads the same item bytes word by word.
// Nanoseconds per item of both, and readers_over_plain, the ratio of their times. The
// release of what was read, between rounds, is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/sound/WorkThenBaselineSupport.h"
#include "platform/system/ByteReader.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndEvent.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankTestEngine.h"
#include "tools/sound/SndObjectItems.h"

namespace {

using quill::bench::Seconds;

using namespace quill::tools;

constexpr uint32_t kNumActions = 1000;
constexpr uint32_t kNumEvents = 200;
constexpr uint32_t kActionsPerEvent = 5;

SndUniqueID IdOf(const std::vector<uint8_t>& body) {
  return body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
}

struct Item {
  uint32_t type; // an action's type word; 0 for events
  std::vector<uint8_t> body;
};

std::vector<Item> MakeItems() {
  std::vector<Item> items;
  const SndActionFadeDesc fade{200, 0, 100, 4};
  for (uint32_t i = 0; i < kNumActions; ++i) {
    const uint32_t id = i + 1;
    const uint32_t target = 10000 + i;
    SndBankItemDesc item;
    uint32_t type = 0;
    switch (i % 5) {
    case 0:
      type = kSndActionPlay;
      item = ActionRecordItem(id, type, {target, 0, 0, 0, PlayActionParams(fade, 77)});
      break;
    case 1:
      type = 0x1040;
      item =
          ActionRecordItem(id, type, {target, 0, 0, 0, ActiveActionParams(fade, {}, {{target, target + 1}})});
      break;
    case 2:
      type = 0xA011;
      item = ActionRecordItem(id, type,
                              {target, 50, 0, 0, ActiveActionParams(fade, ValueSpecific(2, -6.0f, 0, 0))});
      break;
    case 3:
      type = 0x12000;
      item = ActionRecordItem(id, type, {0, 0, 0, 0, GroupActionParams(5, target)});
      break;
    default:
      type = 0x2010;
      item = ActionRecordItem(id, type, {target, 0, 0, 0, ActiveActionParams(fade, PauseSpecific(true))});
      break;
    }
    items.push_back({type, item.body});
  }
  for (uint32_t e = 0; e < kNumEvents; ++e) {
    std::vector<uint32_t> actions;
    for (uint32_t a = 0; a < kActionsPerEvent; ++a) {
      actions.push_back(1 + (e * 7 + a * 131) % kNumActions);
    }
    items.push_back({0, EventItem(50000 + e, actions).body});
  }
  return items;
}

void BM_ReadActionsAndEvents(benchmark::State& state) {
  SndBankTestEngine engine;
  if (!engine.Ok()) {
    state.SkipWithError("engine");
    return;
  }
  const std::vector<Item> items = MakeItems();
  std::vector<CSndIndexable*> made;
  made.reserve(items.size());

  double readSeconds = 0.0;
  double plainSeconds = 0.0;
  for (auto _ : state) {
    const auto readStart = std::chrono::steady_clock::now();
    for (const Item& item : items) {
      const auto size = static_cast<uint32_t>(item.body.size());
      if (item.type != 0) {
        CSndAction* const action = CSndAction::Create(item.type, IdOf(item.body));
        if (action == nullptr || action->ReadFromBank(item.body.data(), size) != SND_Success) {
          state.SkipWithError("action");
          return;
        }
        made.push_back(action);
      } else {
        CSndEvent* const event = CSndEvent::Create(IdOf(item.body));
        if (event == nullptr || event->ReadFromBank(item.body.data(), size) != SND_Success) {
          state.SkipWithError("event");
          return;
        }
        event->AddToIndex();
        made.push_back(event);
      }
    }
    const auto readEnd = std::chrono::steady_clock::now();
    uint64_t sum = 0;
    for (const Item& item : items) {
      plat::ByteReader reader(item.body.data(), item.body.size());
      uint32_t word = 0;
      while (reader.U32(word)) {
        sum += word;
      }
      uint8_t byte = 0;
      while (reader.U8(byte)) {
        sum += byte;
      }
    }
    benchmark::DoNotOptimize(sum);
    const auto plainEnd = std::chrono::steady_clock::now();
    readSeconds += Seconds(readEnd - readStart);
    plainSeconds += Seconds(plainEnd - readEnd);
    state.SetIterationTime(Seconds(readEnd - readStart));
    // Events first: they hold their actions.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
      (*it)->Release();
    }
    made.clear();
  }
  const double perRound = static_cast<double>(items.size());
  const double rounds = static_cast<double>(state.iterations());
  state.counters["readers_ns"] = rounds > 0 ? readSeconds * 1e9 / (rounds * perRound) : 0.0;
  state.counters["plain_ns"] = rounds > 0 ? plainSeconds * 1e9 / (rounds * perRound) : 0.0;
  state.counters["readers_over_plain"] = plainSeconds > 0.0 ? readSeconds / plainSeconds : 0.0;
}

BENCHMARK(BM_ReadActionsAndEvents)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
