// What the HUD's frame costs: CHUD::Update on a built HUD over the play state's fields
// (a wave's last minute counting down, the score rising, the hero turning its items
// over, the gun cooling down), against a plain baseline that formats the same counters,
// timer and score into fixed buffers and writes them into the same text records; the
// two alternate in one run. The HUD loads its meshes, pictures and fonts from the whole
// sample tree, as the game's does.
#include "bench/WholeFixture.h"
#include "bench/game/GameBenchSupport.h"
#include "engine/base/CMemoryPool.h"
#include "engine/core/CObjectRegistry.h"
#include "engine/render/CBitTextRecord.h"
#include "flow/hud/CHUD.h"
#include "game/actors/CRur.h"
#include "game/play/CTestingState.h"
#include "tools/sample/SampleTree.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void Write(CBitTextRecord* record, const char* text) {
  if (record != nullptr) {
    std::strncpy(record->text, text, CBitTextRecord::kMaxText - 1);
    record->text[CBitTextRecord::kMaxText - 1] = '\0';
  }
}

// The texts the HUD's frame writes, written plainly.
void Baseline(const CHUD& hud, const HudFields& fields, const CRur& hero) {
  char text[30];
  std::snprintf(text, sizeof text, " %d / %d", static_cast<int>(*fields.saved),
                static_cast<int>(*fields.required));
  Write(hud.TextRecord(hud::kSavedText), text);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(*fields.lost));
  Write(hud.TextRecord(hud::kLostText), text);
  for (std::size_t i = 0; i < hero.ItemCounts().size(); ++i) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(hero.ItemCounts()[i]));
    Write(hud.TextRecord(hud::kFirstCount + i), text);
  }
  const float remaining = std::max(*fields.remaining, 0.0f);
  const int minutes = static_cast<int>(remaining / 60.0f);
  const int seconds = static_cast<int>(remaining) % 60;
  if (minutes > 0) {
    std::snprintf(text, sizeof text, seconds > 9 ? " %d : %d " : " %d : 0%d ", minutes, seconds);
    Write(hud.TextRecord(hud::kTimer), text);
  } else {
    const int hundredths = static_cast<int>((remaining - static_cast<float>(seconds)) * 100.0f);
    std::snprintf(text, sizeof text, seconds > 9 ? " %d." : " 0%d.", seconds);
    Write(hud.TextRecord(hud::kTimer), text);
    std::snprintf(text, sizeof text, hundredths > 9 ? "%d " : "0%d ", hundredths);
    Write(hud.TextRecord(hud::kHundredths), text);
  }
  std::snprintf(text, sizeof text, "%07u", static_cast<unsigned>(std::min(*fields.score, 9'999'999u)));
  Write(hud.TextRecord(hud::kScoreText), text);
}

void BM_HudUpdateAgainstPlainFormatting(benchmark::State& state) {
  const quill::bench::WholeFixture whole;
  quill::bench::BenchTree tree;
  std::string error;
  if (!tree.Ok() || !tools::WriteSampleTree(tree.Root(), error)) {
    state.SkipWithError(("no sample tree: " + error).c_str());
    return;
  }
  tree.EnterBin();
  CMemoryPool::GetInstance()->Init();
  // Installed for the rest of the run: the HUD lives until exit, as in the game. It loads
  // onto a headless device that writes nothing down.
  static quill::bench::HeadlessVideo headless;
  static CObjectRegistry registry;
  headless.InstallWith(registry);

  CTestingState& play = CTestingState::GetInstance();
  HudFields fields = play.WatchedFields();
  CRur hero;
  hero.ItemCounts() = {2, 1, 3, 0, 1};
  *fields.hero = &hero;
  *fields.countdown = -1.0f;
  *fields.total = 120.0f;
  *fields.required = 8;
  CHUD& hud = CHUD::GetInstance();
  hud.Init();

  double hudNs = 0.0;
  double plainNs = 0.0;
  bool hudFirst = true;
  std::uint32_t frame = 0;
  for (auto _ : state) {
    // A minute's countdown over and over, the score climbing, an item a second.
    *fields.remaining = 60.0f - static_cast<float>(frame % 3600) * kFrame;
    *fields.score = (frame * 37u) % 12'000'000u;
    *fields.saved = (frame / 300u) % 9u;
    hero.SetSelectedItem(static_cast<std::int32_t>((frame / 60u) % 6u));
    hero.GunCooldown() = 5.0f - static_cast<float>(frame % 300) * kFrame;
    ++frame;
    for (int turn = 0; turn < 2; ++turn) {
      const bool hudTurn = (turn == 0) == hudFirst;
      const auto start = std::chrono::steady_clock::now();
      if (hudTurn) {
        hud.Update(kFrame);
      } else {
        Baseline(hud, fields, hero);
      }
      const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
      (hudTurn ? hudNs : plainNs) += spent.count();
    }
    hudFirst = !hudFirst;
    benchmark::DoNotOptimize(hud.TextRecord(hud::kTimer)->text[1]);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["hud_ns"] = hudNs / frames;
  state.counters["plain_ns"] = plainNs / frames;
  state.counters["hud_over_plain"] = plainNs > 0.0 ? hudNs / plainNs : 0.0;

  whole.Check(state);
  hud.Shutdown();
  *fields.hero = nullptr;
}
BENCHMARK(BM_HudUpdateAgainstPlainFormatting);

} // namespace
