#pragma once

// What the engine's benchmarks on the headless device share: a temporary resource tree
// to run in, the device, processor time, and the alternation of a measured piece of
// work with its plain reference.
#include "platform/gfx/GfxSystem.h"
#include "platform/gfx/GfxTypes.h"
#include "platform/gfx/headless/HeadlessDevice.h"
#include "platform/gfx/headless/HeadlessSystem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace quill::bench {

// A resource tree in a temporary folder, with the working folder in its "Bin" for the
// benchmark's life; removed with everything in it afterwards.
class BenchFolder {
public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    root_ = pattern;
    std::filesystem::create_directories(root_ / "Bin");
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "Bin");
  }
  ~BenchFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(root_, ec);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  // Writes a file of the tree (`relative` to its root), making its folders.
  void Write(const std::filesystem::path& relative, const std::string& bytes) const {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

private:
  std::filesystem::path root_;
  std::filesystem::path previous_;
};

inline plat::gfx::PresentParams BenchParams(std::uint32_t width, std::uint32_t height) {
  plat::gfx::PresentParams params;
  params.backBufferWidth = width;
  params.backBufferHeight = height;
  params.enableAutoDepthStencil = true;
  params.autoDepthStencilFormat = plat::gfx::Format::D24S8;
  return params;
}

// A headless device; the caller releases it.
inline plat::gfx::HeadlessDevice* CreateHeadlessDevice(const plat::gfx::PresentParams& params) {
  plat::gfx::GfxSystem* const system = new plat::gfx::HeadlessSystem();
  plat::gfx::GfxDevice* device = nullptr;
  system->CreateDevice(0, params, &device);
  system->Release();
  return static_cast<plat::gfx::HeadlessDevice*>(device);
}

// Processor time, so that time spent waiting for a core on a shared machine is left out.
inline double CpuMs() {
  return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Runs `measured` and `reference` once each per iteration, the one that goes first
// changing every iteration, after `prepare` (not timed, nor by the benchmark's clock);
// sets the counters <measured>_ms, <reference>_ms (processor time per iteration) and
// <measured>_over_<reference>.
template <class Prepare, class Measured, class Reference>
void RunAlternating(benchmark::State& state, const std::string& measuredName,
                    const std::string& referenceName, Prepare&& prepare, Measured&& measured,
                    Reference&& reference) {
  double measuredMs = 0.0;
  double referenceMs = 0.0;
  bool measuredFirst = true;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    for (int turn = 0; turn < 2; ++turn) {
      const bool isMeasured = (turn == 0) == measuredFirst;
      const double start = CpuMs();
      if (isMeasured) {
        measured();
      } else {
        reference();
      }
      (isMeasured ? measuredMs : referenceMs) += CpuMs() - start;
    }
    measuredFirst = !measuredFirst;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[measuredName + "_ms"] = measuredMs / n;
  state.counters[referenceName + "_ms"] = referenceMs / n;
  state.counters[measuredName + "_over_" + referenceName] =
      referenceMs > 0.0 ? measuredMs / referenceMs : 0.0;
}

} // namespace quill::bench
