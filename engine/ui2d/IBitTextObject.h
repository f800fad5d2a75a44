#pragma once

#include <cstdint>

class CBitTextRecord;

// The base of bitmap-font texts (not a menu object, but numbered from the same
// counter). The destructor gives back the use of the record's font, and the record
// itself when the text placed it (CreateRecord).
class IBitTextObject {
public:
  virtual ~IBitTextObject();
  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;

  // Copies at most 99 characters and the terminator; nothing without a record.
  void SetText(const char* text);
  void SetColour(float red, float green, float blue, float alpha);

  // The values of a new record: no font, at the top-left corner, unturned, 40-pixel
  // glyphs without extra spacing, untinted and visible. Text, offsets and layer are the
  // constructor's to set.
  static void SetDefaults(CBitTextRecord& record);

  std::uint32_t id = 0;
  CBitTextRecord* record = nullptr;

protected:
  IBitTextObject();
  // Places a zeroed record in the game's pool and applies the defaults; false (no
  // record) when the pool has no room.
  bool CreateRecord();
  // Gives back the record's font use, and the record when the text placed it: the text
  // is left without one, as if the pool had had no room for it.
  void DropRecord();

private:
  bool ownsRecord_ = false;
};
