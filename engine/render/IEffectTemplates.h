#pragma once

class CRenderer;

// The visual effects' prototypes as the renderer starts and stops them: it loads them
// once its passes are ready, with itself as what the effects draw through (the
// device, the brightness and saturation, the mesh passes' static declaration), and
// gives them back when it shuts down. The effect library implements it.
class IEffectTemplates {
public:
  virtual void LoadTemplates(const CRenderer& renderer) = 0;
  virtual void ReleaseTemplates() = 0;

protected:
  ~IEffectTemplates() = default;
};
