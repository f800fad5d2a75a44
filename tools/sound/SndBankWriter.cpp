/*
 * Keeps a bank as a list of chunk records, each a tag, a body and perhaps a false size, and joins
 * them into bytes on request. The typed methods serialise a description into a ByteWriter and pass
 * the result to Chunk, so chunks come out in call order. Counts are the real number of elements
 * plus the description's extra, while just the real elements follow. One SndMediaLayout should
 * feed both MediaIndex and MediaData, or the offsets won't match the data.
 */
#include "tools/sound/SndBankWriter.h"

#include <algorithm>
#include <fstream>

#include "platform/system/ByteWriter.h"

namespace quill::tools {

SndMediaLayout LayOutMedia(const std::vector<SndMediaDesc>& media, uint32_t alignment) {
  // An alignment of 0 counts as 1, since the rounding below divides by it.
  const uint32_t align = std::max<uint32_t>(alignment, 1);
  SndMediaLayout layout;
  for (const SndMediaDesc& medium : media) {
    size_t offset = layout.data.size() + medium.gapBefore;
    // Rounds up to a multiple of any alignment, not just powers of two. With 5 bytes laid out, a
    // gap of 2 and alignment 16, 7 becomes (7 + 15) / 16 * 16 = 16.
    offset = (offset + align - 1) / align * align;
    // The offset is at least the current size, so this can't drop earlier media; gap and padding
    // become zeros.
    layout.data.resize(offset, 0);
    layout.data.insert(layout.data.end(), medium.bytes.begin(), medium.bytes.end());
    layout.index.push_back(
        {medium.mediaID, static_cast<uint32_t>(offset), static_cast<uint32_t>(medium.bytes.size())});
  }
  return layout;
}

size_t SndBankWriter::Header(const SndBankHeaderDesc& header) {
  plat::ByteWriter writer;
  writer.U32(header.version).U32(header.bankID).U32(header.carried).U32(header.feedback);
  writer.Bytes(header.extra.data(), header.extra.size());
  return Chunk(kSndTagBankHeader, writer.Take());
}

size_t SndBankWriter::GlobalSettings(const SndGlobalSettingsDesc& settings) {
  plat::ByteWriter writer;
  writer.F32(settings.volumeThreshold);
  // Two groups with an extra of 3 declare 5, and the default volume of a missing third group is
  // read from whatever bytes come next.
  writer.U32(static_cast<uint32_t>(settings.stateGroups.size()) + settings.extraStateGroups);
  for (const SndStateGroupDesc& group : settings.stateGroups) {
    writer.U32(group.groupID).U32(group.defaultTimeMs);
    writer.U32(static_cast<uint32_t>(group.transitions.size()) + group.extraTransitions);
    for (const SndStateTransitionDesc& transition : group.transitions) {
      writer.U32(transition.fromState).U32(transition.toState).U32(transition.timeMs);
    }
  }
  writer.U32(static_cast<uint32_t>(settings.switchGroups.size()) + settings.extraSwitchGroups);
  for (const SndSwitchGroupDesc& group : settings.switchGroups) {
    writer.U32(group.groupID).U32(group.rtpcID);
    writer.U32(static_cast<uint32_t>(group.points.size()) + group.extraPoints);
    for (const SndSwitchPointDesc& point : group.points) {
      writer.F32(point.x).U32(point.switchID).U32(point.shape);
    }
  }
  writer.U32(static_cast<uint32_t>(settings.paramDefaults.size()) + settings.extraParamDefaults);
  for (const SndParamDefaultDesc& param : settings.paramDefaults) {
    writer.U32(param.rtpcID).F32(param.value);
  }
  return Chunk(kSndTagGlobalSettings, writer.Take());
}

size_t SndBankWriter::MediaIndex(const SndMediaLayout& layout) {
  plat::ByteWriter writer;
  for (const SndMediaLayout::Entry& entry : layout.index) {
    writer.U32(entry.mediaID).U32(entry.offset).U32(entry.size);
  }
  return Chunk(kSndTagMediaIndex, writer.Take());
}

size_t SndBankWriter::MediaData(const SndMediaLayout& layout) {
  return Chunk(kSndTagData, layout.data);
}

size_t SndBankWriter::Hierarchy(const std::vector<SndBankItemDesc>& items, uint32_t extraItems) {
  plat::ByteWriter writer;
  writer.U32(static_cast<uint32_t>(items.size()) + extraItems);
  for (const SndBankItemDesc& item : items) {
    // Since 0 means unset, a raw type of 0 can't be written this way; the item's own type goes out
    // instead.
    writer.U8(item.rawType != 0 ? item.rawType : static_cast<uint8_t>(item.type));
    // A false size changes this word alone. The whole body still follows, so a reader that steps
    // by the declared size misses the start of the next item.
    writer.U32(item.declaredSize.value_or(static_cast<uint32_t>(item.body.size())));
    writer.Bytes(item.body.data(), item.body.size());
  }
  return Chunk(kSndTagHierarchy, writer.Take());
}

size_t SndBankWriter::BankNames(const std::vector<SndBankNameGroupDesc>& groups) {
  plat::ByteWriter writer;
  for (const SndBankNameGroupDesc& group : groups) {
    writer.U32(group.kind).U32(static_cast<uint32_t>(group.names.size()) + group.extraNames);
    for (const SndBankNameDesc& name : group.names) {
      // The length has one byte, so a 300-byte name is written as 255 and its first 255 bytes,
      // with no terminator.
      const size_t length = std::min<size_t>(name.name.size(), 255);
      writer.U32(name.bankID).U8(static_cast<uint8_t>(length)).Bytes(name.name.data(), length);
    }
  }
  return Chunk(kSndTagBankNames, writer.Take());
}

size_t SndBankWriter::EnvironmentCurves(const std::array<SndEnvCurveDesc, kSndNumEnvironmentCurves>& curves) {
  return Chunk(kSndTagEnvironments, WriteEnvironmentCurves(curves));
}

size_t SndBankWriter::Chunk(uint32_t tag, std::vector<uint8_t> body) {
  // Records are appended and not removed, so a returned index stays good for DeclareChunkSize and
  // ChunkOffset.
  m_chunks.push_back({tag, std::move(body), std::nullopt});
  return m_chunks.size() - 1;
}

void SndBankWriter::DeclareChunkSize(size_t chunk, uint32_t size) {
  // An index that no chunk has throws std::out_of_range.
  m_chunks.at(chunk).declaredSize = size;
}

std::vector<uint8_t> SndBankWriter::Bytes() const {
  plat::ByteWriter writer;
  for (const ChunkRecord& chunk : m_chunks) {
    // The declared size replaces the number in the header, not the amount of data written after
    // it.
    writer.U32(chunk.tag).U32(chunk.declaredSize.value_or(static_cast<uint32_t>(chunk.body.size())));
    writer.Bytes(chunk.body.data(), chunk.body.size());
  }
  return writer.Take();
}

size_t SndBankWriter::ChunkOffset(size_t chunk) const {
  size_t offset = 0;
  // Adds real body sizes, not declared ones, because Bytes writes bodies whole. The header
  // constant has to equal the tag and size words written there. An index past the end gives the
  // length of the whole bank.
  for (size_t i = 0; i < chunk && i < m_chunks.size(); ++i) {
    offset += kSndChunkHeaderSize + m_chunks[i].body.size();
  }
  return offset;
}

bool SndBankWriter::WriteFile(const std::filesystem::path& path) const {
  const std::vector<uint8_t> bytes = Bytes();
  // A failed open leaves the stream in a failed state, in which the write does nothing and the
  // result is false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> CutBank(const std::vector<uint8_t>& bank, size_t size) {
  // The clamp keeps the end iterator inside the vector; a larger size gives a full copy.
  return std::vector<uint8_t>(bank.begin(),
                              bank.begin() + static_cast<std::ptrdiff_t>(std::min(size, bank.size())));
}

} // namespace quill::tools
