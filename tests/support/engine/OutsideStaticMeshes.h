#pragma once

#include "platform/system/ByteWriter.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

// Static mesh files laid out field by field, as any exporter might write them rather
// than only as the project's own writer does: strings without their zero, empty
// strings, counts chosen to wrap when multiplied by their stride, indices past the
// vertices, values that are not numbers, bytes after the end.
class MebFields {
public:
  MebFields& Header() {
    for (int i = 0; i < 6; ++i) {
      w_.U32(0xC0DE0000u + static_cast<std::uint32_t>(i));
    }
    return *this;
  }
  // A string whose stored length is `length`, followed by `bytes` as they are.
  MebFields& String(std::uint32_t length, std::string_view bytes) {
    w_.U32(length);
    w_.Bytes(bytes.data(), bytes.size());
    return *this;
  }
  MebFields& Count(std::uint32_t n) {
    w_.U32(n);
    return *this;
  }
  MebFields& Vertex(float x, float y, float z) {
    for (const float f : {x, y, z, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.25f, 0.75f}) {
      w_.F32(f);
    }
    return *this;
  }
  // Three vertices of a plain triangle.
  MebFields& Triangle() { return Count(3).Vertex(0, 0, 0).Vertex(1, 0, 0).Vertex(0, 1, 0); }
  MebFields& Indices(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    w_.U32(a).U32(b).U32(c);
    return *this;
  }
  MebFields& Bytes(std::string_view bytes) {
    w_.Bytes(bytes.data(), bytes.size());
    return *this;
  }
  std::vector<std::uint8_t> Take() { return w_.Take(); }

  // The usual opening: header, name "m", no texture paths.
  static MebFields Plain() {
    MebFields f;
    f.Header().String(2, std::string_view("m\0", 2)).Count(0);
    return f;
  }

private:
  plat::ByteWriter w_;
};

struct OutsideMeshCase {
  const char* name;
  std::vector<std::uint8_t> (*make)();
  bool accepted;
  // What an accepted file holds.
  std::uint32_t vertices = 0;
  std::uint32_t triangles = 0;
  const char* meshName = "m";
  std::vector<std::string> texturePaths = {};
  std::vector<std::uint16_t> indices = {};
};

inline void PrintTo(const OutsideMeshCase& c, std::ostream* out) {
  *out << c.name;
}

inline std::string OutsideMeshCaseName(const OutsideMeshCase& c) {
  return c.name;
}

inline const std::vector<OutsideMeshCase>& OutsideStaticMeshes() {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  static const std::vector<OutsideMeshCase> cases = {
      // Accepted: odd but whole files.
      {"name_without_its_zero",
       [] {
         return MebFields().Header().String(3, "tri").Count(0).Triangle().Count(1).Indices(0, 1, 2).Take();
       },
       true,
       3,
       1,
       "tri",
       {},
       {0, 1, 2}},
      {"name_of_length_zero",
       [] { return MebFields().Header().String(0, "").Count(0).Triangle().Count(1).Indices(0, 1, 2).Take(); },
       true,
       3,
       1,
       "",
       {},
       {0, 1, 2}},
      {"name_with_bytes_after_its_zero",
       [] {
         return MebFields()
             .Header()
             .String(6, std::string_view("ab\0cd\0", 6))
             .Count(0)
             .Triangle()
             .Count(1)
             .Indices(2, 1, 0)
             .Take();
       },
       true,
       3,
       1,
       "ab",
       {},
       {2, 1, 0}},
      {"texture_paths_empty_and_without_zero",
       [] {
         return MebFields()
             .Header()
             .String(2, std::string_view("m\0", 2))
             .Count(3)
             .String(0, "")
             .String(9, "maps/a.tg")
             .String(1, std::string_view("\0", 1))
             .Triangle()
             .Count(1)
             .Indices(0, 1, 2)
             .Take();
       },
       true,
       3,
       1,
       "m",
       {"", "maps/a.tg", ""},
       {0, 1, 2}},
      {"index_with_high_bits_set",
       [] { return MebFields::Plain().Triangle().Count(1).Indices(0xFFFF0002u, 0x00010001u, 0).Take(); },
       true,
       3,
       1,
       "m",
       {},
       {2, 1, 0}},
      {"bytes_after_the_last_index",
       [] { return MebFields::Plain().Triangle().Count(1).Indices(0, 1, 2).Bytes("trailing").Take(); },
       true,
       3,
       1,
       "m",
       {},
       {0, 1, 2}},
      {"vertices_without_triangles", [] { return MebFields::Plain().Triangle().Count(0).Take(); }, true, 3,
       0},
      {"neither_vertices_nor_triangles", [] { return MebFields::Plain().Count(0).Count(0).Take(); }, true, 0,
       0},
      // Positions are kept as stored: only the device draws them, and a triangle with
      // a corner that is not a number covers no pixel.
      {"positions_not_numbers_or_infinite",
       [] {
         return MebFields::Plain()
             .Count(3)
             .Vertex(kNan, 0, 0)
             .Vertex(kInf, -kInf, 0)
             .Vertex(0, 1, 0)
             .Count(1)
             .Indices(0, 1, 2)
             .Take();
       },
       true,
       3,
       1,
       "m",
       {},
       {0, 1, 2}},

      // Refused: what is stored cannot be what the counts say.
      {"empty_file", [] { return std::vector<std::uint8_t>{}; }, false},
      {"name_longer_than_the_file", [] { return MebFields().Header().String(0xFFFFFFFFu, "m").Take(); },
       false},
      {"texture_count_wrapping_when_times_four",
       [] {
         return MebFields()
             .Header()
             .String(2, std::string_view("m\0", 2))
             .Count(0x40000001u)
             .String(2, std::string_view("t\0", 2))
             .Triangle()
             .Count(1)
             .Indices(0, 1, 2)
             .Take();
       },
       false},
      {"texture_path_longer_than_the_file",
       [] {
         return MebFields()
             .Header()
             .String(2, std::string_view("m\0", 2))
             .Count(1)
             .String(0x7FFFFFFFu, "maps/a.tga")
             .Take();
       },
       false},
      {"vertex_count_wrapping_when_times_forty",
       // 0x06666667 vertices take 0x1'0000'0018 bytes: 24 once cut to 32 bits.
       [] { return MebFields::Plain().Count(0x06666667u).Vertex(0, 0, 0).Count(0).Take(); }, false},
      {"vertex_count_of_all_ones",
       [] { return MebFields::Plain().Count(0xFFFFFFFFu).Vertex(0, 0, 0).Count(0).Take(); }, false},
      {"triangle_count_wrapping_when_times_twelve",
       [] { return MebFields::Plain().Triangle().Count(0x15555556u).Indices(0, 1, 2).Take(); }, false},
      {"triangle_count_wrapping_when_times_three",
       [] { return MebFields::Plain().Triangle().Count(0x55555556u).Indices(0, 1, 2).Take(); }, false},
      {"one_triangle_short", [] { return MebFields::Plain().Triangle().Count(2).Indices(0, 1, 2).Take(); },
       false},
      {"index_equal_to_the_vertex_count",
       [] { return MebFields::Plain().Triangle().Count(1).Indices(0, 1, 3).Take(); }, false},
      {"index_past_the_vertices_in_its_low_bits",
       [] { return MebFields::Plain().Triangle().Count(1).Indices(0x00010003u, 1, 2).Take(); }, false},
      {"triangle_without_vertices",
       [] { return MebFields::Plain().Count(0).Count(1).Indices(0, 0, 0).Take(); }, false},
  };
  return cases;
}

} // namespace quill::test
