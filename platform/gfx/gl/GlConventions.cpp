/*
 * Translates the device's enumerations, vertex stages and row order into what GL expects. The
 * functions keep no state and work from their arguments alone, so they need no context; GlDevice
 * passes results of theirs on to GL. PrepareVertexStage and StageLine belong together: the first
 * records where it put a line in, and the second uses that to undo the shift.
 */
#include "platform/gfx/gl/GlConventions.h"

namespace plat::gfx::gl {

std::uint32_t AttributeLocation(DeclUsage usage, std::uint8_t usageIndex) {
  switch (usage) {
  case DeclUsage::Position:
    return 0;
  case DeclUsage::BlendWeight:
    return 1;
  case DeclUsage::BlendIndices:
    return 2;
  case DeclUsage::Normal:
    return 3;
  case DeclUsage::TexCoord:
    // usageIndex has to stay within 0 to 7: TexCoord 7 gives 11, and Color 0 follows at 12.
    return 4 + usageIndex;
  case DeclUsage::Color:
    return 12 + usageIndex;
  }
  return 0;
}

AttributeFormat AttributeFormatOf(DeclType type) {
  switch (type) {
  case DeclType::Float1:
    return {1, GL_FLOAT, GL_FALSE};
  case DeclType::Float2:
    return {2, GL_FLOAT, GL_FALSE};
  case DeclType::Float3:
    return {3, GL_FLOAT, GL_FALSE};
  case DeclType::Float4:
    return {4, GL_FLOAT, GL_FALSE};
  case DeclType::Color:
    // Among the byte types, GL takes GL_BGRA as a size only for normalised unsigned bytes, so the
    // three values go together.
    return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
  }
  return {4, GL_FLOAT, GL_FALSE};
}

PreparedStage PrepareVertexStage(std::string_view source) {
  // The renamed main keeps every line of the stage where it was but one.
  static constexpr std::string_view kRename = "#define main quillStageMain\n";
  // The leading newline keeps #undef on a line of its own when the source has no final newline. A
  // return in the stage's own main comes back to this one, so the conversion still runs. For z, 0
  // becomes -w and w stays w.
  static constexpr std::string_view kEpilogue = "\n#undef main\n"
                                                "void main() {\n"
                                                "  quillStageMain();\n"
                                                "  gl_Position.y = -gl_Position.y;\n"
                                                "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n"
                                                "}\n";
  PreparedStage out;
  std::size_t at = 0;
  std::uint32_t line = 1;
  // The directive must follow `#version`, which must come first.
  while (at < source.size()) {
    const std::size_t end = source.find('\n', at);
    const std::string_view text = source.substr(at, end == std::string_view::npos ? source.npos : end - at);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first != std::string_view::npos && text.substr(first).starts_with("#version")) {
      const std::size_t after = end == std::string_view::npos ? source.size() : end + 1;
      out.source.append(source.substr(0, after));
      if (end == std::string_view::npos) {
        out.source += '\n';
      }
      out.source.append(kRename);
      out.source.append(source.substr(after));
      out.source.append(kEpilogue);
      out.insertedAfter = line;
      return out;
    }
    if (end == std::string_view::npos) {
      break;
    }
    at = end + 1;
    ++line;
  }
  // Without `#version` the compiler refuses the stage and says so; nothing to rename.
  out.source = std::string(source);
  return out;
}

std::uint32_t StageLine(const PreparedStage& stage, std::uint32_t compiledLine) {
  if (stage.insertedAfter == 0 || compiledLine <= stage.insertedAfter) {
    return compiledLine;
  }
  return compiledLine == stage.insertedAfter + 1 ? stage.insertedAfter : compiledLine - 1;
}

GLenum BlendFactor(std::uint32_t blend) {
  switch (static_cast<Blend>(blend)) {
  case Blend::Zero:
    return GL_ZERO;
  case Blend::One:
    return GL_ONE;
  case Blend::SrcColor:
    return GL_SRC_COLOR;
  case Blend::InvSrcColor:
    return GL_ONE_MINUS_SRC_COLOR;
  case Blend::SrcAlpha:
    return GL_SRC_ALPHA;
  case Blend::InvSrcAlpha:
    return GL_ONE_MINUS_SRC_ALPHA;
  }
  return GL_ONE;
}

CullSetting CullFor(std::uint32_t cull) {
  switch (static_cast<Cull>(cull)) {
  case Cull::None:
    return {false, GL_BACK};
  case Cull::Clockwise:
    return {true, GL_FRONT}; // clockwise on the screen is GL's counter-clockwise front
  case Cull::CounterClockwise:
    return {true, GL_BACK};
  }
  return {false, GL_BACK};
}

TextureFormat TextureFormatOf(Format format) {
  switch (format) {
  case Format::R32F:
    return {GL_R32F, GL_RED, GL_FLOAT};
  case Format::D24S8:
    return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
  case Format::A8R8G8B8:
  case Format::X8R8G8B8:
  default:
    // The words' bytes in memory are B, G, R, A.
    return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
  }
}

// A height of 720 gives y0 = 720 and y1 = 0; the reversed order is what makes the blit flip.
BlitRows PresentRows(std::int32_t windowHeight) {
  return {windowHeight, 0};
}

} // namespace plat::gfx::gl
