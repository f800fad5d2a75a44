#pragma once
// What every tool's command line shares: --help, a wrong use, and files read and
// written with the system's reason on failure, each failure one line on standard
// error naming the tool.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tools {

// `--help` or `-h` alone prints `usage` on standard output and gives 0; a count of
// arguments other than `arguments`, or an argument that looks like an option, prints
// it on standard error and gives 2. Nothing printed: -1, the tool runs.
int HandleUsage(int argc, char** argv, int arguments, const std::string& usage);

// The whole file; nothing, after "<tool>: cannot read <path>: <reason>", on failure.
std::optional<std::vector<uint8_t>> ReadToolInput(const char* tool, const char* path);

// Replaces the file's content; false, after "<tool>: cannot write <path>: <reason>", on failure.
bool WriteToolOutput(const char* tool, const char* path, std::span<const uint8_t> bytes);

// "<tool>: cannot write <path>: <the system's text for errno>".
void ReportWriteFailure(const char* tool, const char* path, int error);

} // namespace tools
