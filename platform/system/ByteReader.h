#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

namespace plat {

// Bounds-checked little-endian reader over a block of outside data.
//
// Every reader of a file format goes through this class. A read that would pass
// the end fails: it returns false, leaves the position where it was, zeroes its
// output and marks the reader failed (Ok() stays false from then on), so a caller
// may check once after a run of reads or after each one.
class ByteReader {
public:
  ByteReader() = default;
  ByteReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  explicit ByteReader(std::span<const std::uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  std::size_t Size() const { return size_; }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  bool AtEnd() const { return pos_ == size_; }
  bool Ok() const { return !failed_; }
  // The unread bytes, without consuming them.
  const std::uint8_t* Current() const { return data_ + pos_; }

  template <class T>
  requires(std::is_integral_v<T> || std::is_floating_point_v<T> || std::is_enum_v<T>) bool Read(T& out) {
    std::uint8_t raw[sizeof(T)];
    if (!Bytes(raw, sizeof(T))) {
      out = T{};
      return false;
    }
    out = FromLittleEndian<T>(raw);
    return true;
  }

  bool U8(std::uint8_t& v) { return Read(v); }
  bool U16(std::uint16_t& v) { return Read(v); }
  bool U32(std::uint32_t& v) { return Read(v); }
  bool U64(std::uint64_t& v) { return Read(v); }
  bool I8(std::int8_t& v) { return Read(v); }
  bool I16(std::int16_t& v) { return Read(v); }
  bool I32(std::int32_t& v) { return Read(v); }
  bool I64(std::int64_t& v) { return Read(v); }
  bool F32(float& v) { return Read(v); }
  bool F64(double& v) { return Read(v); }

  // Copies n bytes out.
  bool Bytes(void* out, std::size_t n);
  // Takes n bytes as a view into the data, without copying.
  bool View(std::size_t n, std::span<const std::uint8_t>& out);
  bool Skip(std::size_t n);
  // Moves to an absolute position; a position past the end fails.
  bool Seek(std::size_t pos);
  // Takes the next n bytes as a reader of their own (positions inside it count from 0).
  bool Sub(std::size_t n, ByteReader& out);

  // A text field of exactly n bytes: the text is what comes before the first NUL
  // (all n bytes when there is none).
  bool FixedString(std::size_t n, std::string& out);
  // The same field copied into a caller's buffer of `capacity` chars, always
  // NUL-terminated; a text that does not fit fails (nothing is truncated silently).
  bool FixedString(std::size_t n, char* out, std::size_t capacity);
  // A NUL-terminated text, the NUL consumed; fails when no NUL comes before the end.
  bool CString(std::string& out);

  // True when `count` items of `itemSize` bytes each still fit in what is left.
  // Checks a count read from the data before anything is sized from it.
  bool CanHold(std::uint64_t count, std::size_t itemSize) const;

  // Marks the reader failed for a reason found by the caller (a bad count, an unknown tag).
  void Fail() { failed_ = true; }

private:
  template <class T> static T FromLittleEndian(const std::uint8_t* raw) {
    using U = std::conditional_t<
        sizeof(T) == 1, std::uint8_t,
        std::conditional_t<sizeof(T) == 2, std::uint16_t,
                           std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      bits |= static_cast<U>(static_cast<U>(raw[i]) << (8 * i));
    }
    T value;
    static_assert(sizeof(value) == sizeof(bits));
    __builtin_memcpy(&value, &bits, sizeof(T));
    return value;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

} // namespace plat
