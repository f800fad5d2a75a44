/*
 * Moves a cursor over borrowed bytes, keeping pos_ at or below size_ so that Remaining() cannot
 * wrap. Lengths are compared with Remaining() instead of being added to pos_ first, which a huge
 * length could overflow. failed_ only records a failure: a later, shorter read can still succeed,
 * so its result does not replace a look at Ok().
 */
#include "platform/system/ByteReader.h"

#include <cstring>

namespace plat {

bool ByteReader::Bytes(void* out, std::size_t n) {
  if (n > Remaining()) {
    failed_ = true;
    if (n != 0 && out != nullptr) {
      std::memset(out, 0, n);
    }
    return false;
  }
  // A default-constructed reader has a null data_, which memcpy must not be given even for zero
  // bytes.
  if (n != 0) {
    std::memcpy(out, data_ + pos_, n);
  }
  pos_ += n;
  return true;
}

bool ByteReader::View(std::size_t n, std::span<const std::uint8_t>& out) {
  if (n > Remaining()) {
    failed_ = true;
    out = {};
    return false;
  }
  out = std::span<const std::uint8_t>(data_ + pos_, n);
  pos_ += n;
  return true;
}

bool ByteReader::Skip(std::size_t n) {
  if (n > Remaining()) {
    failed_ = true;
    return false;
  }
  pos_ += n;
  return true;
}

bool ByteReader::Seek(std::size_t pos) {
  if (pos > size_) {
    failed_ = true;
    return false;
  }
  pos_ = pos;
  return true;
}

bool ByteReader::Sub(std::size_t n, ByteReader& out) {
  std::span<const std::uint8_t> view;
  if (!View(n, view)) {
    // The failure is marked on this reader; the empty one handed out still reports Ok().
    out = ByteReader();
    return false;
  }
  out = ByteReader(view);
  return true;
}

bool ByteReader::FixedString(std::size_t n, std::string& out) {
  std::span<const std::uint8_t> view;
  if (!View(n, view)) {
    out.clear();
    return false;
  }
  const void* nul = n == 0 ? nullptr : std::memchr(view.data(), 0, view.size());
  const std::size_t len =
      nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - view.data()) : n;
  out.assign(reinterpret_cast<const char*>(view.data()), len);
  return true;
}

bool ByteReader::FixedString(std::size_t n, char* out, std::size_t capacity) {
  if (capacity == 0) {
    failed_ = true;
    return false;
  }
  out[0] = '\0';
  const std::size_t start = pos_;
  std::string text;
  if (!FixedString(n, text)) {
    return false;
  }
  if (text.size() + 1 > capacity) {
    // The string overload has already consumed the field, so the position is put back. A text of 8
    // chars needs a capacity of 9.
    pos_ = start;
    failed_ = true;
    return false;
  }
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return true;
}

bool ByteReader::CString(std::string& out) {
  const void* nul = Remaining() == 0 ? nullptr : std::memchr(data_ + pos_, 0, Remaining());
  if (nul == nullptr) {
    failed_ = true;
    out.clear();
    return false;
  }
  const std::size_t len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data_ + pos_));
  out.assign(reinterpret_cast<const char*>(data_ + pos_), len);
  // The extra one steps over the NUL: "ab" moves the position by 3.
  pos_ += len + 1;
  return true;
}

bool ByteReader::CanHold(std::uint64_t count, std::size_t itemSize) const {
  if (itemSize == 0) {
    return true;
  }
  // Dividing avoids an overflow in count * itemSize: with 10 bytes left, 10 / 4 gives 2, so three
  // 4-byte items are refused.
  return count <= Remaining() / itemSize;
}

} // namespace plat
