// Reads the input as an effect file. Checks the promises callers rely on: a refused
// file leaves an empty description and says where it went wrong, and an accepted one
// has techniques with passes whose stages exist.
#include "platform/gfx/EffectParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plat::gfx::EffectDesc desc;
  std::string errors;
  const auto result =
      plat::gfx::ParseEffect(std::span<const std::uint8_t>(data, size), "fuzz.fx", &desc, &errors);
  if (result != plat::gfx::GfxResult::Ok) {
    if (errors.rfind("fuzz.fx(", 0) != 0 || !desc.techniques.empty() || !desc.params.empty()) {
      std::abort();
    }
    return 0;
  }
  if (desc.techniques.empty()) {
    std::abort();
  }
  for (const auto& t : desc.techniques) {
    for (const auto& p : t.passes) {
      const auto has = [&](const std::string& n) {
        return std::any_of(desc.stages.begin(), desc.stages.end(),
                           [&](const auto& s) { return s.name == n; });
      };
      if (!has(p.vertexStage) || !has(p.fragmentStage)) {
        std::abort();
      }
    }
  }
  return 0;
}
