/*
 * Compares and copies text without regard to locale, reporting bad arguments through return
 * values. StrCpyS runs through StrCatS, so both share one set of checks, while CopyTruncated
 * shortens a text that StrCatS would refuse.
 */
#include "platform/system/StringUtil.h"

#include <cstring>

namespace plat {
namespace {

// The unsigned cast makes bytes from 0x80 up sort after ASCII.
int FoldedByte(char c) {
  return static_cast<unsigned char>(AsciiToLower(c));
}

} // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) {
      return false;
    }
  }
  return true;
}

int StrICmp(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) {
    return kStrCompareError;
  }
  for (;; ++a, ++b) {
    const int ca = FoldedByte(*a);
    const int cb = FoldedByte(*b);
    // A shorter string ends the loop by its NUL differing: "abc" against "ab" gives 99 - 0.
    if (ca != cb || ca == 0) {
      return ca - cb;
    }
  }
}

int StrNICmp(const char* a, const char* b, std::size_t count) {
  // Tested before the null check, so a count of 0 gives 0 even for null pointers.
  if (count == 0) {
    return 0;
  }
  if (a == nullptr || b == nullptr) {
    return kStrCompareError;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const int ca = FoldedByte(a[i]);
    const int cb = FoldedByte(b[i]);
    if (ca != cb || ca == 0) {
      return ca - cb;
    }
  }
  return 0;
}

int StrCpyS(char* dst, std::size_t dstSize, const char* src) {
  if (dst == nullptr || dstSize == 0) {
    return kStrInvalidArgument;
  }
  // A copy is an append to an empty text: the same checks, the same results.
  dst[0] = '\0';
  return StrCatS(dst, dstSize, src);
}

int StrCatS(char* dst, std::size_t dstSize, const char* src) {
  if (dst == nullptr || dstSize == 0) {
    return kStrInvalidArgument;
  }
  if (src == nullptr) {
    dst[0] = '\0';
    return kStrInvalidArgument;
  }
  const void* const end = std::memchr(dst, '\0', dstSize);
  if (end == nullptr) {
    dst[0] = '\0';
    return kStrInvalidArgument;
  }
  const std::size_t used = static_cast<std::size_t>(static_cast<const char*>(end) - dst);
  const std::size_t len = std::strlen(src);
  // Equality is refused because the NUL needs a byte: with dstSize 8 and 5 used, 2 characters fit
  // and 3 do not. The subtraction cannot wrap, since the NUL was found within dstSize.
  if (len >= dstSize - used) {
    dst[0] = '\0';
    return kStrRange;
  }
  std::memmove(dst + used, src, len + 1);
  return kStrOk;
}

std::size_t CopyTruncated(char* dst, std::size_t dstSize, std::string_view src) {
  if (dst == nullptr || dstSize == 0) {
    return 0;
  }
  const std::size_t n = src.size() < dstSize - 1 ? src.size() : dstSize - 1;
  // An empty view may hold a null pointer, which memmove must not be given.
  if (n > 0) {
    std::memmove(dst, src.data(), n);
  }
  dst[n] = '\0';
  return n;
}

} // namespace plat
