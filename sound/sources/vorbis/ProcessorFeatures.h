#pragma once
// What the processor offers the engine, probed once at program start. The engine
// needs SSE; the sound engine's start-up refuses to run without it.

#include <cstdint>

namespace SND {

inline constexpr uint32_t kProcessorSse = 0x1;       // SSE instructions run
inline constexpr uint32_t kProcessorSse2Maths = 0x2; // floating-point maths may use SSE2

// Asks the processor, then the system whether it lets SSE instructions run (it does not
// when it saves no SSE registers): only the system's refusal counts as SSE missing. Sets
// no signal handler, so any thread may call it at any time.
uint32_t ProbeSse();

// Whether 256-bit AVX instructions run: the processor has them and the system saves
// their registers. Asks the processor only (no trap), so any thread may call it.
bool ProcessorHasAvx();

} // namespace SND

// SND::ProbeSse's answer, taken during static initialisation.
extern const uint32_t g_ProcessorFeatures;
