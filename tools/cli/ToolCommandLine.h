#pragma once
// What every tool's command line shares: --help, a wrong use, and files read and
// written with the system's reason on failure, each failure one line on standard
// error naming the tool.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// `--help` or `-h` alone prints `usage` on standard output and gives 0; a count of
// arguments other than `arguments`, or an argument that looks like an option, prints
// it on standard error and gives 2. Nothing printed: -1, the tool runs.
int HandleUsage(int argc, char** argv, int arguments, const std::string& usage);
// The same for a tool that takes any of several counts of arguments.
int HandleUsage(int argc, char** argv, std::initializer_list<int> arguments, const std::string& usage);

// The whole file; nothing, after "<tool>: cannot read <path>: <reason>", on failure.
std::optional<std::vector<uint8_t>> ReadToolInput(const char* tool, const char* path);

// Replaces the file's content; false, after "<tool>: cannot write <path>: <reason>", on failure.
bool WriteToolOutput(const char* tool, const char* path, std::span<const uint8_t> bytes);

// "<tool>: cannot write <path>: <the system's text for errno>".
void ReportWriteFailure(const char* tool, const char* path, int error);

// Whether `output` names the file `input` names, however spelled: the same path, another
// way to it ("./in", "dir/../in", another case of its letters, which the platform's
// paths resolve to the same file), or a hard or symbolic link to it. When it does,
// "<tool>: the output <output> is the input <input>; write to another file" goes to
// standard error first: writing there would destroy the input.
bool OutputIsInput(const char* tool, const char* input, const char* output);

// An output written bit by bit: into a hidden file beside it, renamed into place once
// whole, so that a failure (or a reader meanwhile) never meets half a file under the
// output's name, and an output that was a link to another file replaces the link
// instead of writing through it. The hidden file goes if Commit is never reached.
class ToolOutputFile {
public:
  explicit ToolOutputFile(const char* path);
  ~ToolOutputFile();
  ToolOutputFile(const ToolOutputFile&) = delete;
  ToolOutputFile& operator=(const ToolOutputFile&) = delete;

  // Where to write now.
  const std::string& WritingPath() const { return writing_; }
  // Renames it into place; false with errno set when that fails.
  bool Commit();

private:
  std::string final_;
  std::string writing_;
  bool committed_ = false;
};

} // namespace tools
