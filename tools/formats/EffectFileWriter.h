#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// An effect file (".fx") as written: the "quillfx 1" header with its parameters,
// techniques and passes, then the stages (platform/gfx/EffectFormat.md).
struct EffectFile {
  struct Param {
    std::string type; // float, float2, float3, float4, float4x3, float4x4 or texture
    std::string name;
    std::uint32_t count = 0; // an array of this many elements when not 0
  };
  struct Pass {
    std::string name;
    std::string vertexStage;
    std::string fragmentStage;
  };
  struct Technique {
    std::string name;
    std::vector<Pass> passes;
  };
  struct Stage {
    std::string name;
    std::string source; // lines, each ended by a line feed
  };

  std::string comment; // a "# comment" line after the version when not empty
  std::vector<Param> params;
  std::vector<Technique> techniques;
  std::vector<Stage> stages;
  std::string lineEnd = "\n";
};

std::string WriteEffectFile(const EffectFile& effect);

// The renderer's two techniques, "Basic" and "SmoothSkinnedAnimation" (two passes),
// with every parameter type among the parameters the passes set.
EffectFile SampleSceneEffect();

} // namespace tools
