#pragma once

#include "platform/system/ByteWriter.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// A string as the mesh files store it: its length counting the terminating zero,
// then the text and the zero.
inline void WriteMebString(plat::ByteWriter& w, std::string_view text) {
  w.U32(static_cast<std::uint32_t>(text.size() + 1));
  w.CString(text);
}

// The mesh name and texture paths that open both kinds of mesh file.
inline void WriteMebNameAndTextures(plat::ByteWriter& w, std::string_view name,
                                    const std::vector<std::string>& texturePaths) {
  WriteMebString(w, name);
  w.U32(static_cast<std::uint32_t>(texturePaths.size()));
  for (const std::string& path : texturePaths) {
    WriteMebString(w, path);
  }
}

inline void WriteMebFloats(plat::ByteWriter& w, std::span<const float> values) {
  for (const float f : values) {
    w.F32(f);
  }
}

inline void WriteMebMatrix(plat::ByteWriter& w, const float m[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      w.F32(m[r][c]);
    }
  }
}

} // namespace tools
