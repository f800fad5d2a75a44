#pragma once

#include "platform/system/ByteWriter.h"

#include <string_view>

namespace tools {

// A string as the mesh files store it: its length counting the terminating zero,
// then the text and the zero.
inline void WriteMebString(plat::ByteWriter& w, std::string_view text) {
  w.U32(static_cast<std::uint32_t>(text.size() + 1));
  w.CString(text);
}

inline void WriteMebMatrix(plat::ByteWriter& w, const float m[4][4]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      w.F32(m[r][c]);
    }
  }
}

} // namespace tools
