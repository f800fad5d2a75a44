#include "sound/hierarchy/actions/CSndActionActive.h"

SNDRESULT CSndActionActive::SetActionParams(plat::ByteReader& reader) {
  SNDRESULT result = ReadTransition(reader);
  if (result == SND_Success) {
    result = SetSpecificParams(reader);
  }
  if (result == SND_Success) {
    result = SetExceptParams(reader);
  }
  return result;
}
