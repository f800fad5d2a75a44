#pragma once

#include <cstdint>

// The level-unlock file: two bytes, one per level, bit w of a byte unlocking wave w + 1
// of that level. The game writes it only to make it, when it is missing or empty.
inline constexpr char kLevelUnlockFile[] = "../Resources/Saves/GameUnlocked.bin";

// Reads the file's bytes into the low bytes of `mask`, byte 0 lowest; a file shorter
// than two bytes replaces only the bytes it has. A missing or empty file is made with
// both bytes 0xFF (every wave unlocked) and the mask's low 16 bits set; when it cannot be
// made (the save folder cannot be written, or is missing) the mask is set all the same
// and the player is told once that progress cannot be saved. A file that exists but
// cannot be read, or a folder in its place, is left alone; the mask's low 16 bits are
// set and the player is told once that the file cannot be read.
void ReadLevelUnlockFile(std::uint32_t& mask);
