#pragma once
// The 32-bit ID a bank name stands for in a file package: the hash of the name without
// its extension, with A to Z lower-cased, the same ID the engine gives that name.

#include <cstdint>

uint32_t SndFileNameId(const char16_t* fileName);
