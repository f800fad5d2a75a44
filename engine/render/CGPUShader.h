#pragma once

#include "engine/render/IVideoResource.h"

namespace plat::gfx {
class GfxEffect;
}

// An effect file. A file that does not compile shows its errors in a "D3D Error" box
// and counts as loaded without an effect; the passes skip it.
class CGPUShader : public IVideoResource {
public:
  explicit CGPUShader(IResourceContext& context);
  void Load() override;
  void Release() override;
  plat::gfx::GfxEffect* Effect() const;
};
