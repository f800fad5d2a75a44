#pragma once

class CMatrix;

// What the translucent pass asks of the owner of a render instance whose custom-render
// flag is set: the frame's matrices, then a draw of its own in place of a mesh. The
// visual effects implement it (IEffect); an owner that does not is never called.
class ICustomRender {
public:
  virtual void SetMatrices(const CMatrix& view, const CMatrix& projection) = 0;
  virtual void Render() = 0;

protected:
  ~ICustomRender() = default;
};
