#pragma once

#include <cstdint>

class CBitTextRecord;

// The base of bitmap-font texts (not a menu object, but numbered from the same
// counter). The destructor gives back the use of the record's font.
class IBitTextObject {
public:
  virtual ~IBitTextObject();
  virtual void Update(float frameTime) = 0;
  virtual void Render() = 0;

  std::uint32_t id = 0;
  CBitTextRecord* record = nullptr;

protected:
  IBitTextObject();
};
