// What a frame of input costs: CInputManager::Update with a binding on every key and a
// full frame of ten keyboard records, against a plain loop that applies the same 256
// bindings to the same key states and records. The two alternate frame by frame in one
// run; the reported time is Update's, with the loop's time and their ratio beside it.
#include "engine/base/CMemoryPool.h"
#include "engine/input/CInputManager.h"
#include "platform/input/InputRecord.h"
#include "platform/window/Window.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::uint64_t g_calls = 0;

void Count() {
  ++g_calls;
}

using Mode = CInputManager::BindingMode;

Mode ModeOf(std::uint32_t key) {
  return static_cast<Mode>(key % 4);
}

// The bindings' tests written out directly over a copy of the state and the records.
void PlainBindings(const std::array<std::uint8_t, plat::kKeyboardStateSize>& state,
                   const std::vector<plat::InputRecord>& records) {
  for (std::uint32_t key = 0; key < plat::kKeyboardStateSize; ++key) {
    const bool held = (state[key] & plat::kInputPressedBit) != 0;
    bool runs = false;
    switch (ModeOf(key)) {
    case Mode::Held:
      runs = held;
      break;
    case Mode::NotHeld:
      runs = !held;
      break;
    case Mode::WentDown:
    case Mode::WentUp:
      for (const plat::InputRecord& r : records) {
        if (r.offset == key && plat::IsPressData(r.data) == (ModeOf(key) == Mode::WentDown)) {
          runs = true;
          break;
        }
      }
      break;
    }
    if (runs) {
      Count();
    }
  }
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_InputUpdateAgainstPlainLoop(benchmark::State& state) {
  setenv("QUILL_VIDEO", "headless", 1);
  CMemoryPool::GetInstance()->Init();
  const char* const windowClass = "QuillInputBench";
  plat::RegisterWindowClass(windowClass, plat::DefaultWindowProc);
  plat::Window* const window =
      plat::OpenWindow(windowClass, "Quillmere!", plat::WindowFrame::Framed, true, 0, 0, 1040, 807);
  if (window == nullptr) {
    state.SkipWithError("no headless window");
    return;
  }
  {
    CInputManager input;
    if (!input.Create(window)) {
      state.SkipWithError("no input devices");
      return;
    }
    for (std::uint32_t key = 0; key < plat::kKeyboardStateSize; ++key) {
      input.AddKeyBinding(static_cast<std::uint8_t>(key), ModeOf(key), Count);
    }
    // Ten keys go down in one frame and up in the next: every frame holds ten records.
    constexpr std::uint8_t kFirstKey = 0x10;
    bool down = false;
    std::array<std::uint8_t, plat::kKeyboardStateSize> keys{};
    std::vector<plat::InputRecord> records;
    double updateSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
      down = !down;
      for (std::uint8_t key = kFirstKey; key < kFirstKey + CDIDevice::kBufferedRecords; ++key) {
        window->Input().Key(key, down);
      }
      const auto start = std::chrono::steady_clock::now();
      input.Update();
      const auto updated = std::chrono::steady_clock::now();
      keys = input.Keyboard()->Current();
      records.assign(input.Keyboard()->Records().begin(), input.Keyboard()->Records().end());
      const auto copied = std::chrono::steady_clock::now();
      PlainBindings(keys, records);
      const auto looped = std::chrono::steady_clock::now();
      state.SetIterationTime(Seconds(updated - start));
      updateSeconds += Seconds(updated - start);
      plainSeconds += Seconds(looped - copied);
    }
    benchmark::DoNotOptimize(g_calls);
    const double frames = static_cast<double>(state.iterations());
    state.counters["update_ns"] = updateSeconds * 1e9 / frames;
    state.counters["plain_loop_ns"] = plainSeconds * 1e9 / frames;
    state.counters["update_over_plain"] = plainSeconds > 0 ? updateSeconds / plainSeconds : 0;
  }
  window->Destroy();
  plat::WindowMessage message;
  while (plat::PeekWindowMessage(message)) {
  }
  plat::UnregisterWindowClass(windowClass);
}

BENCHMARK(BM_InputUpdateAgainstPlainLoop)->UseManualTime();

} // namespace
