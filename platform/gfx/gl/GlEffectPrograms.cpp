/*
 * Builds the GL programs of an effect and keeps their uniforms in step with the effect's committed
 * values. Build compiles the stages the passes name, Link joins a vertex and a fragment shader per
 * pass and checks each active uniform against the declared parameters, and Use makes a pass's
 * program current and sends what changed. Compile and link messages are rewritten to point at
 * lines of the effect's file. The object keeps a pointer to the GlApi given to Build, so that
 * table must outlive it, and releasing programs needs the GL context that made them.
 */
#include "platform/gfx/gl/GlEffectPrograms.h"

#include "platform/gfx/gl/GlConventions.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

namespace plat::gfx {
namespace {

// A Float4x3 maps to GLSL's mat3x4 because GLSL counts columns first: three columns of four
// floats, the shape Use sends after MatrixColumns<3>.
GLenum GlslType(EffectParamType type) {
  switch (type) {
  case EffectParamType::Float:
    return GL_FLOAT;
  case EffectParamType::Float2:
    return GL_FLOAT_VEC2;
  case EffectParamType::Float3:
    return GL_FLOAT_VEC3;
  case EffectParamType::Float4:
    return GL_FLOAT_VEC4;
  case EffectParamType::Float4x3:
    return GL_FLOAT_MAT3x4;
  case EffectParamType::Float4x4:
    return GL_FLOAT_MAT4;
  case EffectParamType::Texture:
    return GL_SAMPLER_2D;
  }
  return GL_NONE;
}

const char* GlslTypeName(EffectParamType type) {
  switch (type) {
  case EffectParamType::Float:
    return "float";
  case EffectParamType::Float2:
    return "vec2";
  case EffectParamType::Float3:
    return "vec3";
  case EffectParamType::Float4:
    return "vec4";
  case EffectParamType::Float4x3:
    return "mat3x4";
  case EffectParamType::Float4x4:
    return "mat4";
  case EffectParamType::Texture:
    return "sampler2D";
  }
  return "?";
}

// The line number a driver's message gives, and where the message proper starts.
// Drivers write "0:12(5): error: ...", "0(12) : error ..." or "ERROR: 0:12: ...".
struct LogLine {
  std::optional<std::uint32_t> line;
  std::string_view text;
};

LogLine ParseLogLine(std::string_view s) {
  LogLine out{std::nullopt, s};
  std::string_view rest = s;
  for (std::string_view prefix : {"ERROR: ", "WARNING: "}) {
    if (rest.starts_with(prefix)) {
      rest.remove_prefix(prefix.size());
    }
  }
  // The first number is the index of the source string, which is skipped; the line is the number
  // after the colon or bracket.
  std::size_t i = 0;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
    ++i;
  }
  if (i == 0 || i >= rest.size() || (rest[i] != ':' && rest[i] != '(')) {
    return out;
  }
  const char open = rest[i];
  std::size_t j = i + 1;
  std::uint32_t number = 0;
  const auto [end, ec] = std::from_chars(rest.data() + j, rest.data() + rest.size(), number);
  if (ec != std::errc() || end == rest.data() + j) {
    return out;
  }
  j = static_cast<std::size_t>(end - rest.data());
  if (open == '(') {
    if (j >= rest.size() || rest[j] != ')') {
      return out;
    }
    ++j;
  } else if (j < rest.size() && rest[j] == '(') { // a column after the line
    const std::size_t close = rest.find(')', j);
    if (close == std::string_view::npos) {
      return out;
    }
    j = close + 1;
  }
  while (j < rest.size() && (rest[j] == ' ' || rest[j] == ':')) {
    ++j;
  }
  out.line = number;
  out.text = rest.substr(j);
  return out;
}

// The driver's log, one line of ours per line of its, with the file's line numbers.
void AppendCompileLog(std::string& errors, std::string_view path, const EffectStageDesc& stage,
                      const gl::PreparedStage* prepared, std::string_view log) {
  bool any = false;
  while (!log.empty()) {
    const std::size_t end = log.find('\n');
    const std::string_view raw = log.substr(0, end);
    // With no newline left, `end` is npos: substr has already taken the whole rest, and the empty
    // view ends the loop.
    log = end == std::string_view::npos ? std::string_view() : log.substr(end + 1);
    if (raw.find_first_not_of(" \t\r") == std::string_view::npos) {
      continue;
    }
    const LogLine parsed = ParseLogLine(raw);
    errors.append(path);
    if (parsed.line && *parsed.line >= 1) {
      const std::uint32_t stageLine =
          prepared != nullptr ? gl::StageLine(*prepared, *parsed.line) : *parsed.line;
      errors += "(" + std::to_string(stage.firstLine + stageLine - 1) + ")";
    }
    errors += ": stage " + stage.name + ": ";
    // A driver that names the kind before the place keeps it in front of the words.
    if (parsed.line && raw.starts_with("ERROR: ")) {
      errors += "error: ";
    } else if (parsed.line && raw.starts_with("WARNING: ")) {
      errors += "warning: ";
    }
    errors.append(parsed.line ? parsed.text : raw);
    errors += '\n';
    any = true;
  }
  // An empty or blank log must still leave a message, or Build would fail without saying where.
  if (!any) {
    errors += std::string(path) + "(" + std::to_string(stage.firstLine) + "): stage " + stage.name +
              ": does not compile\n";
  }
}

std::string InfoLog(const GlApi& gl, GLuint object, bool program) {
  GLint length = 0;
  (program ? gl.GetProgramiv : gl.GetShaderiv)(object, GL_INFO_LOG_LENGTH, &length);
  // GL's length counts the terminating null, while `written` leaves it out, so the final resize
  // drops it. The minimum of one keeps a valid buffer when there is no log.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  GLsizei written = 0;
  if (program) {
    gl.GetProgramInfoLog(object, static_cast<GLsizei>(log.size()), &written, log.data());
  } else {
    gl.GetShaderInfoLog(object, static_cast<GLsizei>(log.size()), &written, log.data());
  }
  log.resize(static_cast<std::size_t>(std::max(written, 0)));
  return log;
}

} // namespace

GlEffectPrograms::GlEffectPrograms(GlEffectPrograms&& other) noexcept {
  *this = std::move(other);
}

// Moving the vectors hands over their storage, so `found_` still points at a live Program, now
// owned by this object. The source loses its GlApi pointer and its programs, so its destructor
// deletes nothing.
GlEffectPrograms& GlEffectPrograms::operator=(GlEffectPrograms&& other) noexcept {
  if (this != &other) {
    Release();
    gl_ = std::exchange(other.gl_, nullptr);
    params_ = std::move(other.params_);
    textures_ = std::move(other.textures_);
    textureParams_ = std::move(other.textureParams_);
    programs_ = std::move(other.programs_);
    found_ = std::exchange(other.found_, nullptr);
    foundTechnique_ = other.foundTechnique_;
    foundPass_ = other.foundPass_;
    columns_ = std::move(other.columns_);
    other.programs_.clear();
  }
  return *this;
}

GlEffectPrograms::~GlEffectPrograms() {
  Release();
}

// `found_` points into `programs_` and must be cleared with it, or Find could return a destroyed
// entry. Calling this again does nothing, as the table is then empty.
void GlEffectPrograms::Release() {
  if (gl_ != nullptr) {
    for (auto& technique : programs_) {
      for (Program& p : technique) {
        if (p.name != 0) {
          gl_->DeleteProgram(p.name);
        }
      }
    }
  }
  programs_.clear();
  found_ = nullptr;
}

bool GlEffectPrograms::Build(const GlApi& gl, const EffectDesc& desc, std::string& errors) {
  Release();
  gl_ = &gl;
  // Uniform::param is an index into this copy, and Use passes the same index to the effect, so the
  // order of the description must be kept.
  params_ = desc.params;
  textures_.clear();
  textureParams_.clear();
  columns_.clear();
  for (std::size_t i = 0; i < params_.size(); ++i) {
    if (params_[i].type == EffectParamType::Texture) {
      textures_.push_back(params_[i].name);
      textureParams_.push_back(i);
    }
  }

  // One shader object per stage and role, shared by the passes that name it.
  std::map<std::pair<std::string, GLenum>, GLuint> shaders;
  bool ok = true;
  // Returns the shader for a stage in one role, or 0 when it is absent or does not compile.
  // Failures are remembered as 0 too, so a broken stage shared by several passes is reported once.
  const auto compile = [&](const std::string& name, GLenum kind) -> GLuint {
    if (const auto it = shaders.find({name, kind}); it != shaders.end()) {
      return it->second;
    }
    const auto stage = std::find_if(desc.stages.begin(), desc.stages.end(),
                                    [&](const EffectStageDesc& s) { return s.name == name; });
    GLuint shader = 0;
    if (stage != desc.stages.end()) {
      std::optional<gl::PreparedStage> prepared;
      // Only vertex stages are rewritten before compiling; a fragment stage goes to the driver as
      // written, and its line numbers need no mapping.
      if (kind == GL_VERTEX_SHADER) {
        prepared = gl::PrepareVertexStage(stage->source);
      }
      const std::string& text = prepared ? prepared->source : stage->source;
      const GLchar* source = text.c_str();
      const GLint length = static_cast<GLint>(text.size());
      shader = gl.CreateShader(kind);
      gl.ShaderSource(shader, 1, &source, &length);
      gl.CompileShader(shader);
      GLint compiled = GL_FALSE;
      gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
      if (compiled != GL_TRUE) {
        AppendCompileLog(errors, desc.path, *stage, prepared ? &*prepared : nullptr,
                         InfoLog(gl, shader, false));
        gl.DeleteShader(shader);
        shader = 0;
        ok = false;
      }
    } else {
      errors += desc.path + ": stage " + name + " is not in the file\n";
      ok = false;
    }
    shaders[{name, kind}] = shader;
    return shader;
  };

  programs_.resize(desc.techniques.size());
  for (std::size_t t = 0; t < desc.techniques.size(); ++t) {
    const EffectTechniqueDesc& technique = desc.techniques[t];
    // The pass list gets its full size before linking, because Link fills its entry in place and
    // Find later keeps a pointer to one.
    programs_[t].resize(technique.passes.size());
    for (std::size_t p = 0; p < technique.passes.size(); ++p) {
      const EffectPassDesc& pass = technique.passes[p];
      const GLuint vertex = compile(pass.vertexStage, GL_VERTEX_SHADER);
      const GLuint fragment = compile(pass.fragmentStage, GL_FRAGMENT_SHADER);
      // `ok` is already false here, as compile cleared it. The loop goes on so that the errors of
      // the other passes are gathered as well.
      if (vertex == 0 || fragment == 0) {
        continue;
      }
      // Link stands before `&& ok` so that it runs even after an earlier failure; the other order
      // would skip it.
      ok = Link(desc, technique, pass, vertex, fragment, programs_[t][p], errors) && ok;
    }
  }
  // Linked programs no longer need their shader objects, and Link has detached them, so these
  // deletes take effect at once.
  for (const auto& [key, shader] : shaders) {
    if (shader != 0) {
      gl.DeleteShader(shader);
    }
  }
  // Link makes programs current to set their samplers, so the binding is cleared here. A caller
  // that tracks the current program for Use must count it as 0 after a build.
  gl.UseProgram(0);
  if (!ok) {
    Release();
  }
  return ok;
}

bool GlEffectPrograms::Link(const EffectDesc& desc, const EffectTechniqueDesc& technique,
                            const EffectPassDesc& pass, GLuint vertex, GLuint fragment, Program& out,
                            std::string& errors) {
  const GlApi& gl = *gl_;
  const std::string where = desc.path + ": technique " + technique.name + ", pass " + pass.name + ": ";
  // The name goes straight into the table entry, so a failed link or check needs no cleanup here:
  // Build releases the whole table.
  out.name = gl.CreateProgram();
  gl.AttachShader(out.name, vertex);
  gl.AttachShader(out.name, fragment);
  gl.LinkProgram(out.name);
  gl.DetachShader(out.name, vertex);
  gl.DetachShader(out.name, fragment);
  GLint linked = GL_FALSE;
  gl.GetProgramiv(out.name, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    std::string log = InfoLog(gl, out.name, true);
    // Trailing line ends are cut so that the message ends in exactly one newline, and a log of
    // nothing else counts as empty.
    while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) {
      log.pop_back();
    }
    errors += where + "does not link: " + (log.empty() ? std::string("no reason given") : log) + "\n";
    return false;
  }

  // Every uniform the stages use must be a parameter of the header, of its type: one
  // the renderer cannot set would silently read zero.
  bool ok = true;
  GLint active = 0;
  gl.GetProgramiv(out.name, GL_ACTIVE_UNIFORMS, &active);
  std::vector<std::pair<std::string, std::pair<GLenum, GLint>>> used;
  for (GLint u = 0; u < active; ++u) {
    GLchar name[256];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = GL_NONE;
    gl.GetActiveUniform(out.name, static_cast<GLuint>(u), sizeof name, &length, &size, &type, name);
    std::string base(name, static_cast<std::size_t>(length));
    // GL names an array by its first element: "bones[0]" becomes "bones", the name the parameter
    // has.
    if (const std::size_t bracket = base.find('['); bracket != std::string::npos) {
      base.resize(bracket);
    }
    // Built-in uniforms are the driver's business and have no parameter to match.
    if (base.starts_with("gl_")) {
      continue;
    }
    const auto param = std::find_if(params_.begin(), params_.end(),
                                    [&](const EffectParamDesc& d) { return d.name == base; });
    if (param == params_.end()) {
      errors += where + "uniform " + base + " is not a parameter of the header\n";
      ok = false;
      continue;
    }
    const GLint declared = static_cast<GLint>(std::max<std::uint32_t>(param->arraySize, 1));
    // GL reports an array's size as the highest element used plus one, so smaller than declared is
    // fine: an array declared with 60 and used up to element 39 reports 40. A parameter that is
    // not an array must report exactly 1.
    if (type != GlslType(param->type) || size > declared || (param->arraySize == 0 && size != 1)) {
      errors += where + "uniform " + base + " does not match its parameter (" + GlslTypeName(param->type) +
                (param->arraySize != 0 ? "[" + std::to_string(param->arraySize) + "]" : std::string()) +
                ")\n";
      ok = false;
      continue;
    }
    const GLint location = gl.GetUniformLocation(out.name, base.c_str());
    // A member of a uniform block (or of a structure) is active without a location of
    // its own: nothing sent by name reaches it, and it would draw with whatever its
    // block's buffer held.
    if (location < 0) {
      errors += where + "uniform " + base +
                " has no location: it lies in a uniform block or a structure, which no parameter fills\n";
      ok = false;
      continue;
    }
    const std::size_t index = static_cast<std::size_t>(param - params_.begin());
    if (param->type == EffectParamType::Texture) {
      // The unit is the position among textures only, not among all parameters. With Float4,
      // Texture A, Float, Texture B, B is parameter 3 but unit 1, and TextureParams() lists {1, 3}
      // in the same order.
      const auto unit = std::find(textures_.begin(), textures_.end(), base) - textures_.begin();
      // Uniform1i acts on the current program, so this one must be bound first. The program keeps
      // the value, so Use never sends samplers.
      gl.UseProgram(out.name);
      gl.Uniform1i(location, static_cast<GLint>(unit));
    } else {
      out.uniforms.push_back(Uniform{index, location, size, param->type});
      if (param->type == EffectParamType::Float4x3 || param->type == EffectParamType::Float4x4) {
        const std::size_t floats = static_cast<std::size_t>(size) * EffectParamFloats(param->type);
        // The buffer only grows, ending at the size of the largest matrix uniform of all passes;
        // Use writes into it without a check.
        columns_.resize(std::max(columns_.size(), floats));
      }
    }
  }
  return ok;
}

// `current` is the caller's record of the bound program and is updated here, so it must match GL's
// real state on entry, or a needed switch is skipped.
void GlEffectPrograms::Use(std::size_t technique, std::uint32_t pass, const HeadlessEffect& effect,
                           GLuint& current) {
  const GlApi& gl = *gl_;
  Program* const program = Find(technique, pass);
  const GLuint name = program != nullptr ? program->name : 0;
  if (name != current) {
    gl.UseProgram(name);
    current = name;
  }
  // An unknown pass has already bound program 0 above; there are no uniforms to send.
  if (program == nullptr) {
    return;
  }
  // Before the first send, each count is cut to the elements the effect really holds, since GL
  // would otherwise read past the end of the committed values. It waits until now because Link has
  // no effect to ask.
  if (program->sentCommit == 0) {
    for (Uniform& u : program->uniforms) {
      const std::size_t floats = effect.CommittedValues(u.param).size();
      u.count = std::min<GLsizei>(u.count, static_cast<GLsizei>(floats / EffectParamFloats(u.type)));
    }
  }
  const std::uint64_t sent = program->sentCommit;
  for (const Uniform& u : program->uniforms) {
    // Never set (0): GL's zero stands, as the headless device's does. Unchanged since
    // this program last had it: GL keeps a program's uniforms.
    if (effect.CommittedChange(u.param) <= sent) {
      continue;
    }
    const GLsizei count = u.count;
    // Where a committed value lies changes with each commit that changes it.
    const float* const data = effect.CommittedValues(u.param).data();
    switch (u.type) {
    case EffectParamType::Float:
      gl.Uniform1fv(u.location, count, data);
      break;
    case EffectParamType::Float2:
      gl.Uniform2fv(u.location, count, data);
      break;
    case EffectParamType::Float3:
      gl.Uniform3fv(u.location, count, data);
      break;
    case EffectParamType::Float4:
      gl.Uniform4fv(u.location, count, data);
      break;
    case EffectParamType::Float4x3:
      gl::MatrixColumns<3>(data, static_cast<std::size_t>(count), columns_.data());
      // The transpose flag is GL_FALSE because MatrixColumns has already laid the values out by
      // column.
      gl.UniformMatrix3x4fv(u.location, count, GL_FALSE, columns_.data());
      break;
    case EffectParamType::Float4x4:
      gl::MatrixColumns<4>(data, static_cast<std::size_t>(count), columns_.data());
      gl.UniformMatrix4fv(u.location, count, GL_FALSE, columns_.data());
      break;
    // Link never records a texture among the uniforms; the case only completes the switch.
    case EffectParamType::Texture:
      break;
    }
  }
  // The mark moves after the loop, once every changed value has been sent; moving it earlier in
  // the loop's comparison would make later uniforms look unchanged.
  program->sentCommit = effect.CommitCount();
}

} // namespace plat::gfx
