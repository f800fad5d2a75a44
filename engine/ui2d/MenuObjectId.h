#pragma once

#include <cstdint>

// Menu-object IDs come from one counter shared by sprites and texts, from 0, never
// reused during a run.
std::uint32_t TakeMenuObjectId();
std::uint32_t PeekMenuObjectId();
