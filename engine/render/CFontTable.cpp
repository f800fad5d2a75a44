#include "engine/render/CFontTable.h"

#include "engine/base/FileNotice.h"
#include "engine/render/IResourceContext.h"
#include "platform/system/File.h"
#include "platform/system/StringUtil.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

CFontRecord* CFontTable::Get(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    return nullptr;
  }
  return fonts_[static_cast<std::size_t>(index)].get();
}

std::int32_t CFontTable::Load(IResourceContext& context, std::string_view fontFile,
                              std::string_view textureFile) {
  if (fontFile.size() >= CFontRecord::kMaxName || textureFile.size() >= CFontRecord::kMaxName) {
    return -1;
  }
  for (std::int32_t i = 0; i < Count(); ++i) {
    CFontRecord& font = *fonts_[static_cast<std::size_t>(i)];
    if (plat::EqualsIgnoreCase(font.fontFile, fontFile)) {
      font.useCount += 1;
      return i;
    }
  }
  // A font file carries its glyph page after the widths (a mebibyte and more), so only
  // the part the reader can look at is read.
  // A font that cannot be read is asked for again by each screen that writes with it;
  // the texts are left out, and the file said once.
  constexpr char kGoesOn[] = "; texts in this font are left out";
  const plat::File file = plat::File::Open(fontFile, plat::FileMode::Read);
  std::array<std::uint8_t, kFontReadBytes> head{};
  std::size_t done = 0;
  if (!file || !file.Read(0, head.data(), head.size(), done)) {
    const int error = errno;
    NoteUnusableFile(fontFile,
                     std::string(error == ENOENT ? "no such file" : std::strerror(error)) + kGoesOn);
    return -1;
  }
  BitmapFontData data;
  std::string error;
  if (!ReadBitmapFont(std::span<const std::uint8_t>(head.data(), done), data, error)) {
    NoteUnusableFile(fontFile, "not a bitmap font: " + error + kGoesOn);
    return -1;
  }
  // The table's room is taken before the record and the page's use: a table the pool
  // cannot grow leaves the texts without the font, as a record it cannot hold does,
  // rather than raising through the text that asked for it and its screen.
  if (!PoolReserveOne(fonts_)) {
    return -1;
  }
  PoolPtr<CFontRecord> font = MakePooled<CFontRecord>();
  if (!font) {
    return -1;
  }
  font->useCount = 1;
  std::memcpy(font->widths, data.widths.data(), kFontWidthCount);
  // The reader refuses a negative base.
  font->firstCode = static_cast<unsigned char>(data.baseCharacter);
  font->textureIndex = context.LoadTexture(textureFile);
  plat::CopyTruncated(font->fontFile, CFontRecord::kMaxName, fontFile);
  plat::CopyTruncated(font->textureFile, CFontRecord::kMaxName, textureFile);
  fonts_.push_back(std::move(font));
  return Count() - 1;
}
