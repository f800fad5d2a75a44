/*
 * Turns the options record into a flat run of bytes and back, and bounds single values. Reading a
 * file goes through ParseOptionsRecord, which fills the record field by field and reports how far
 * the bytes reached; writing goes through SerializeOptionsRecord, which must emit the fields in
 * the same order. Parsing stores the values as they stand, so the clamps and the screen size check
 * are separate steps left to the caller.
 */
#include "engine/core/OptionsRecord.h"

#include "platform/system/ByteReader.h"
#include "platform/system/ByteWriter.h"
#include "platform/system/File.h"

namespace {

constexpr std::int64_t kLargestSide = 16384;

} // namespace

OptionsReach ParseOptionsRecord(std::span<const std::uint8_t> bytes, OptionsRecord& record) {
  plat::ByteReader r(bytes);
  // From the first field the bytes cannot hold on, every field keeps its value: a
  // later, shorter field must not be taken from the cut one's bytes.
  const auto take = [&r](auto& field) {
    // Read into a copy, so that a failed read leaves the record's own value in place.
    auto value = field;
    if (r.Ok() && r.Read(value)) {
      field = value;
    }
  };
  take(record.masterVolume);
  take(record.musicVolume);
  take(record.effectsVolume);
  take(record.voicesVolume);
  take(record.gamma);
  take(record.width);
  take(record.height);
  take(record.windowed);
  take(record.verticalSync);
  take(record.shadowQuality);
  take(record.shadowBlur);
  take(record.screenFilter);
  // Judged by length alone: bytes that end between the two sizes give Screen, even if some later
  // fields were taken.
  if (bytes.size() >= OptionsRecord::kSize) {
    return OptionsReach::Whole;
  }
  return bytes.size() >= OptionsRecord::kScreenPartSize ? OptionsReach::Screen : OptionsReach::None;
}

std::vector<std::uint8_t> SerializeOptionsRecord(const OptionsRecord& record) {
  plat::ByteWriter w;
  w.U32(record.masterVolume)
      .U32(record.musicVolume)
      .U32(record.effectsVolume)
      .U32(record.voicesVolume)
      .I32(record.gamma)
      .U32(record.width)
      .U32(record.height)
      .U8(record.windowed)
      .U8(record.verticalSync)
      .I32(record.shadowQuality)
      .I32(record.shadowBlur)
      .I32(record.screenFilter);
  return w.Take();
}

OptionsFileContent ReadOptionsFile(std::string_view path) {
  OptionsFileContent content;
  const plat::File file = plat::File::Open(path, plat::FileMode::Read);
  if (!file) {
    return content;
  }
  // Sized to one record, so whatever follows it in a longer file is not read.
  std::uint8_t bytes[OptionsRecord::kSize] = {};
  std::size_t done = 0;
  // A read error part-way keeps what came before it.
  file.Read(0, bytes, sizeof(bytes), done);
  // Set once the file opens, even if no byte could be read; the reach tells how much came.
  content.found = true;
  content.reach = ParseOptionsRecord(std::span<const std::uint8_t>(bytes, done), content.record);
  return content;
}

bool WriteOptionsFile(std::string_view path, const OptionsRecord& record) {
  const std::vector<std::uint8_t> bytes = SerializeOptionsRecord(record);
  return plat::WriteWholeFile(path, bytes);
}

// Compared in 64 bits, so a value outside the 32-bit range is bounded before it is narrowed.
std::int32_t ClampGamma(std::int64_t gamma) {
  return static_cast<std::int32_t>(gamma < kLowestGamma    ? kLowestGamma
                                   : gamma > kHighestGamma ? kHighestGamma
                                                           : gamma);
}

std::int32_t ClampVolume(std::uint32_t stored) {
  // A stored value above 2147483647 turns negative here and ends as 0: 4294967295 becomes -1, then
  // 0.
  const auto percent = static_cast<std::int32_t>(stored);
  return percent < 0 ? 0 : percent > kHighestVolume ? kHighestVolume : percent;
}

std::int8_t ClampShadowBlur(std::int32_t stored) {
  const auto passes = static_cast<std::int8_t>(stored);
  return passes > kMostShadowBlur ? kMostShadowBlur : passes;
}

bool IsUsableScreenSize(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide;
}
