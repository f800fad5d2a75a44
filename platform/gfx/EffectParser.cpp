/*
 * Parses the text of an effect file into an EffectDesc, line by line and in one pass. ParseEffect
 * runs a Parser over the text: Run takes the version line first, then hands param, technique and
 * pass lines to HeaderLine and each stage block to Stage. All of them draw on one reader and one
 * line counter, and the first error ends the parse with a message that names the line. The stages
 * come last in the file, so the names that passes use are checked only after everything is read.
 */
#include "platform/gfx/EffectParser.h"

#include "platform/system/ByteReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace plat::gfx {
namespace {

constexpr std::string_view kMagic = "quillfx";
constexpr std::string_view kStageEnd = "endstage";
// What an editor that saves UTF-8 may put before the text.
constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Strips carriage returns as well as blanks, since NextLine takes off just one.
std::string_view Trim(std::string_view s) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && isSpace(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && isSpace(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// Runs of blanks separate words and never yield an empty one, so a trimmed line that is not empty
// gives at least one word; Run and HeaderLine rely on that when they read words[0]. The words are
// views into the text, not copies.
std::vector<std::string_view> Split(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
      ++i;
    }
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
      ++i;
    }
    if (i > start) {
      words.push_back(s.substr(start, i - start));
    }
  }
  return words;
}

// ASCII letters, digits and underscores, not starting with a digit. The ranges are spelled out, so
// the locale has no say.
bool IsName(std::string_view s) {
  if (s.empty() || s.size() > kMaxEffectNameLength) {
    return false;
  }
  const auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(s[0])) {
    return false;
  }
  return std::all_of(s.begin(), s.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// Matches whole words with their case: "Float4" is no type.
std::optional<EffectParamType> ParseType(std::string_view s) {
  static constexpr std::pair<std::string_view, EffectParamType> kTypes[] = {
      {"float", EffectParamType::Float},       {"float2", EffectParamType::Float2},
      {"float3", EffectParamType::Float3},     {"float4", EffectParamType::Float4},
      {"float4x3", EffectParamType::Float4x3}, {"float4x4", EffectParamType::Float4x4},
      {"texture", EffectParamType::Texture},
  };
  for (const auto& [word, type] : kTypes) {
    if (s == word) {
      return type;
    }
  }
  return std::nullopt;
}

// Holds views of the text and the path, so both must outlive it. It serves for one Run, as the
// reader and the line counter are not rewound.
class Parser {
public:
  Parser(std::span<const std::uint8_t> text, std::string_view path) : reader_(text), path_(path) {}

  bool Run(EffectDesc& desc);
  const std::string& Error() const { return error_; }

private:
  // The next line without its end; false at the end of the text.
  bool NextLine(std::string_view& line);
  // Returns false so that a caller can report and leave in one statement. The line named is the
  // last one read, unless line_ was set back first, as Stage does.
  bool Fail(std::string_view what) {
    error_ = std::string(path_) + "(" + std::to_string(line_) + "): " + std::string(what);
    return false;
  }
  bool HeaderLine(const std::vector<std::string_view>& words, EffectDesc& desc);
  bool Param(const std::vector<std::string_view>& words, EffectDesc& desc);
  bool InitialValues(std::span<const std::string_view> words, EffectParamDesc& param);
  bool Pass(const std::vector<std::string_view>& words, EffectDesc& desc);
  bool Stage(std::string_view name, EffectDesc& desc);
  bool CheckReferences(const EffectDesc& desc);

  ByteReader reader_;
  std::string_view path_;
  std::uint32_t line_ = 0;
  std::string error_;
};

bool Parser::NextLine(std::string_view& line) {
  if (reader_.AtEnd()) {
    return false;
  }
  // A last line without a newline still counts as a line, while a newline at the very end starts
  // no further one: "a\nb" and "a\nb\n" both give two lines.
  const void* end = std::memchr(reader_.Current(), '\n', reader_.Remaining());
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - reader_.Current())
                     : reader_.Remaining();
  std::span<const std::uint8_t> bytes;
  reader_.View(length, bytes);
  if (end != nullptr) {
    reader_.Skip(1);
  }
  line = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  // Counted for blank lines, comments and stage text too, so that messages match what an editor
  // shows.
  ++line_;
  return true;
}

bool Parser::Run(EffectDesc& desc) {
  // The end is tested first because an empty text may come with a null pointer, which memchr must
  // not be given even for zero bytes.
  if (!reader_.AtEnd() && std::memchr(reader_.Current(), '\0', reader_.Remaining()) != nullptr) {
    return Fail("the file holds a NUL byte; effect files are text");
  }
  if (reader_.Remaining() >= sizeof kByteOrderMark &&
      std::memcmp(reader_.Current(), kByteOrderMark, sizeof kByteOrderMark) == 0) {
    reader_.Skip(sizeof kByteOrderMark);
  }
  bool versionSeen = false;
  std::string_view line;
  while (NextLine(line)) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') {
      continue;
    }
    const std::vector<std::string_view> words = Split(trimmed);
    // Comments and blank lines may stand before the version line, but no declaration may.
    if (!versionSeen) {
      if (words.size() != 2 || words[0] != kMagic) {
        return Fail("the file must begin with \"quillfx 1\"");
      }
      if (words[1] != "1") {
        return Fail("unsupported effect file version " + std::string(words[1]));
      }
      versionSeen = true;
      continue;
    }
    if (words[0] == "stage") {
      if (words.size() != 2 || !IsName(words[1])) {
        return Fail("expected \"stage <name>\"");
      }
      // Stage reads on through its "endstage", so this loop never sees the lines of a stage's
      // source.
      if (!Stage(words[1], desc)) {
        return false;
      }
      continue;
    }
    // A stage is added only once it is complete, and a failed one ends the parse, so a non-empty
    // list means the header is over.
    if (!desc.stages.empty()) {
      return Fail("only stages may follow the first stage");
    }
    if (!HeaderLine(words, desc)) {
      return false;
    }
  }
  if (!versionSeen) {
    return Fail("the file must begin with \"quillfx 1\"");
  }
  return CheckReferences(desc);
}

bool Parser::HeaderLine(const std::vector<std::string_view>& words, EffectDesc& desc) {
  if (words[0] == "param") {
    return Param(words, desc);
  }
  if (words[0] == "technique") {
    if (words.size() != 2 || !IsName(words[1])) {
      return Fail("expected \"technique <name>\"");
    }
    // A technique is checked for passes when the next one opens; the last has no successor and is
    // left to CheckReferences.
    if (!desc.techniques.empty() && desc.techniques.back().passes.empty()) {
      return Fail("technique \"" + desc.techniques.back().name + "\" has no pass");
    }
    for (const EffectTechniqueDesc& t : desc.techniques) {
      if (t.name == words[1]) {
        return Fail("technique \"" + std::string(words[1]) + "\" is declared twice");
      }
    }
    if (desc.techniques.size() >= kMaxEffectTechniques) {
      return Fail("too many techniques");
    }
    desc.techniques.push_back(EffectTechniqueDesc{std::string(words[1]), {}});
    return true;
  }
  if (words[0] == "pass") {
    return Pass(words, desc);
  }
  return Fail("unknown keyword \"" + std::string(words[0]) + "\"");
}

// The words are the keyword, the type, the name with its count, "=", and the values from index 4
// on. "param float2 scale = 1 1" has six; four words are refused, being either an "=" without
// values or a stray word. A blank before the bracket would split the name from its count, so
// "offsets [4]" is refused as well.
bool Parser::Param(const std::vector<std::string_view>& words, EffectDesc& desc) {
  if (words.size() != 3 && (words.size() < 5 || words[3] != "=")) {
    return Fail("expected \"param <type> <name>\" or \"param <type> <name>[<count>]\", then "
                "\"= <values>\" or nothing");
  }
  const std::optional<EffectParamType> type = ParseType(words[1]);
  if (!type) {
    return Fail("unknown parameter type \"" + std::string(words[1]) + "\"");
  }
  std::string_view name = words[2];
  std::uint32_t arraySize = 0;
  if (const std::size_t open = name.find('['); open != std::string_view::npos) {
    const std::string_view count = name.substr(open + 1);
    // For "offsets[4]" the count is "4]": at least one digit and the closing bracket, which must
    // end the word.
    if (count.size() < 2 || count.back() != ']') {
      return Fail("expected an array count in brackets");
    }
    const std::string_view digits = count.substr(0, count.size() - 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), arraySize);
    // The end pointer must reach the last digit, or "4x" would pass as 4. A number too large for
    // 32 bits comes back as an error code.
    if (ec != std::errc() || end != digits.data() + digits.size() || arraySize == 0 ||
        arraySize > kMaxEffectArraySize) {
      return Fail("an array count must be a number from 1 to " + std::to_string(kMaxEffectArraySize));
    }
    if (*type == EffectParamType::Texture) {
      return Fail("textures cannot form arrays");
    }
    name = name.substr(0, open);
  }
  if (!IsName(name)) {
    return Fail("\"" + std::string(name) + "\" is not a valid name");
  }
  for (const EffectParamDesc& p : desc.params) {
    if (p.name == name) {
      return Fail("parameter \"" + std::string(name) + "\" is declared twice");
    }
  }
  if (desc.params.size() >= kMaxEffectParams) {
    return Fail("too many parameters");
  }
  // A texture past the units a device holds would be sampled from another's unit.
  if (*type == EffectParamType::Texture &&
      std::count_if(desc.params.begin(), desc.params.end(), [](const EffectParamDesc& p) {
        return p.type == EffectParamType::Texture;
      }) >= kMaxEffectTextures) {
    return Fail("too many texture parameters: at most " + std::to_string(kMaxEffectTextures) +
                ", one for each texture unit");
  }
  EffectParamDesc param{std::string(name), *type, arraySize, {}};
  if (words.size() > 3 && !InitialValues(std::span(words).subspan(4), param)) {
    return false;
  }
  desc.params.push_back(std::move(param));
  return true;
}

// The values must fill the parameter exactly: a float4[3] needs 4 * 3 = 12, and a parameter that
// is no array counts as one element. On failure the caller drops the half-filled param.
bool Parser::InitialValues(std::span<const std::string_view> words, EffectParamDesc& param) {
  if (param.type == EffectParamType::Texture) {
    return Fail("a texture has no initial value");
  }
  const std::size_t floats =
      std::size_t{EffectParamFloats(param.type)} * std::max<std::uint32_t>(param.arraySize, 1);
  if (words.size() != floats) {
    return Fail("parameter \"" + param.name + "\" needs " + std::to_string(floats) + " initial values");
  }
  param.initial.reserve(floats);
  for (const std::string_view word : words) {
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars accepts "inf" and "nan" as floats, so finiteness is tested separately.
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
      return Fail("\"" + std::string(word) + "\" is not a number");
    }
    param.initial.push_back(value);
  }
  return true;
}

bool Parser::Pass(const std::vector<std::string_view>& words, EffectDesc& desc) {
  if (desc.techniques.empty()) {
    return Fail("a pass must follow a technique");
  }
  if (words.size() != 4 || !IsName(words[1]) || !words[2].starts_with("vertex=") ||
      !words[3].starts_with("fragment=")) {
    return Fail("expected \"pass <name> vertex=<stage> fragment=<stage>\"");
  }
  // 7 and 9 are the lengths of "vertex=" and "fragment=". The order of the two is fixed, and no
  // blank may stand around the equals sign.
  const std::string_view vertex = words[2].substr(7);
  const std::string_view fragment = words[3].substr(9);
  if (!IsName(vertex) || !IsName(fragment)) {
    return Fail("a pass must name its vertex and fragment stages");
  }
  // A pass joins the technique declared last. Its name has to be unique only there, so two
  // techniques may each have a pass of the same name.
  EffectTechniqueDesc& technique = desc.techniques.back();
  for (const EffectPassDesc& p : technique.passes) {
    if (p.name == words[1]) {
      return Fail("pass \"" + std::string(words[1]) + "\" is declared twice");
    }
  }
  if (technique.passes.size() >= kMaxEffectPasses) {
    return Fail("too many passes");
  }
  technique.passes.push_back(
      EffectPassDesc{std::string(words[1]), std::string(vertex), std::string(fragment)});
  return true;
}

// Gathers the source up to "endstage" as it stands: blank lines and lines starting with '#' are
// kept, since in a shader they can be directives. Every line ends in a single newline, so line n
// of the source is line firstLine + n - 1 of the file.
bool Parser::Stage(std::string_view name, EffectDesc& desc) {
  for (const EffectStageDesc& s : desc.stages) {
    if (s.name == name) {
      return Fail("stage \"" + std::string(name) + "\" is declared twice");
    }
  }
  if (desc.stages.size() >= kMaxEffectStages) {
    return Fail("too many stages");
  }
  const std::uint32_t openLine = line_;
  EffectStageDesc stage{std::string(name), {}, line_ + 1};
  std::string_view line;
  while (NextLine(line)) {
    // The end mark may be indented but must be alone on its line.
    if (Trim(line) == kStageEnd) {
      desc.stages.push_back(std::move(stage));
      return true;
    }
    stage.source.append(line);
    stage.source.push_back('\n');
  }
  // The search ran to the end of the text; set back so that the message names the line where the
  // stage opens.
  line_ = openLine;
  return Fail("stage \"" + std::string(name) + "\" has no \"endstage\"");
}

// Needs the whole file read, because passes name stages that come after them. Its messages
// therefore carry the number of the last line, and name the technique or pass at fault in words. A
// stage that no pass uses is accepted.
bool Parser::CheckReferences(const EffectDesc& desc) {
  if (desc.techniques.empty()) {
    return Fail("the effect declares no technique");
  }
  if (desc.techniques.back().passes.empty()) {
    return Fail("technique \"" + desc.techniques.back().name + "\" has no pass");
  }
  const auto hasStage = [&](const std::string& n) {
    return std::any_of(desc.stages.begin(), desc.stages.end(),
                       [&](const EffectStageDesc& s) { return s.name == n; });
  };
  for (const EffectTechniqueDesc& t : desc.techniques) {
    for (const EffectPassDesc& p : t.passes) {
      for (const std::string* stage : {&p.vertexStage, &p.fragmentStage}) {
        if (!hasStage(*stage)) {
          return Fail("pass \"" + p.name + "\" of technique \"" + t.name + "\" names the missing stage \"" +
                      *stage + "\"");
        }
      }
    }
  }
  return true;
}

} // namespace

GfxResult ParseEffect(std::span<const std::uint8_t> text, std::string_view path, EffectDesc* desc,
                      std::string* errors) {
  if (desc == nullptr) {
    return GfxResult::InvalidCall;
  }
  *desc = EffectDesc{};
  if (errors != nullptr) {
    errors->clear();
  }
  Parser parser(text, path);
  // Filled apart from the caller's desc, which stays empty when the parse fails instead of holding
  // the part read before the error.
  EffectDesc parsed;
  if (!parser.Run(parsed)) {
    if (errors != nullptr) {
      *errors = parser.Error();
    }
    return GfxResult::InvalidData;
  }
  parsed.path = std::string(path);
  *desc = std::move(parsed);
  return GfxResult::Ok;
}

} // namespace plat::gfx
