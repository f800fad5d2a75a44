#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plat {

// Little-endian writer: the counterpart of ByteReader, used by the writers of our
// file formats and by the save files.
class ByteWriter {
public:
  template <class T>
  requires(std::is_integral_v<T> || std::is_floating_point_v<T> ||
           std::is_enum_v<T>) ByteWriter& Write(T value) {
    using U = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U bits;
    static_assert(sizeof(bits) == sizeof(value));
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return *this;
  }

  ByteWriter& U8(std::uint8_t v) { return Write(v); }
  ByteWriter& U16(std::uint16_t v) { return Write(v); }
  ByteWriter& U32(std::uint32_t v) { return Write(v); }
  ByteWriter& U64(std::uint64_t v) { return Write(v); }
  ByteWriter& I8(std::int8_t v) { return Write(v); }
  ByteWriter& I16(std::int16_t v) { return Write(v); }
  ByteWriter& I32(std::int32_t v) { return Write(v); }
  ByteWriter& I64(std::int64_t v) { return Write(v); }
  ByteWriter& F32(float v) { return Write(v); }
  ByteWriter& F64(double v) { return Write(v); }

  ByteWriter& Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
    return *this;
  }
  // Text in a field of exactly n bytes, padded with NULs; longer text is cut to n.
  ByteWriter& FixedString(std::string_view text, std::size_t n) {
    const std::size_t len = text.size() < n ? text.size() : n;
    Bytes(text.data(), len);
    bytes_.insert(bytes_.end(), n - len, 0);
    return *this;
  }
  ByteWriter& CString(std::string_view text) {
    Bytes(text.data(), text.size());
    bytes_.push_back(0);
    return *this;
  }
  ByteWriter& Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }

  // Overwrites a 32-bit value written earlier (a size or count known only later).
  void PatchU32(std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) {
      bytes_.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }

  std::size_t Size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& Data() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
  std::vector<std::uint8_t> bytes_;
};

} // namespace plat
