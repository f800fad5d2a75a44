/*
 * Flattens matrices into lists of sixteen floats and builds them back, so that a test can compare
 * two of them value by value.
 */
#pragma once

#include "engine/math/CMatrix.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace quill::test {

using Floats = std::vector<float>;

// A matrix's sixteen floats, row by row, as an effect parameter records them.
inline Floats Rows(const float (&m)[4][4]) {
  Floats out;
  for (const auto& row : m) {
    out.insert(out.end(), std::begin(row), std::end(row));
  }
  return out;
}

inline Floats Rows(const plat::gfx::Matrix& m) {
  return Rows(m.m);
}

// Needs at least sixteen values, as no index is checked; value 7 lands in row 1, column 3.
inline CMatrix FromRows(const Floats& rows) {
  CMatrix m;
  for (int i = 0; i < 16; ++i) {
    m.m[i / 4][i % 4] = rows[static_cast<std::size_t>(i)];
  }
  return m;
}

inline CMatrix Translation(float x, float y, float z) {
  CMatrix m;
  m.SetIdentity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

inline void ExpectNear(const Floats& actual, const Floats& expected, const char* what,
                       float tolerance = 1e-5f) {
  // Fatal, so a size mismatch leaves before the loop could read past the shorter list.
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << "[" << i << "]";
  }
}

} // namespace quill::test
