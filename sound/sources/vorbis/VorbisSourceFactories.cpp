#include "sound/sources/vorbis/VorbisSourceFactories.h"

// The Vorbis sources are made by the source classes of the voice pipeline; until those
// exist no source can be made, and a sound that asks for one does not play.

ISndSoftwareCodec* CreateVorbisFilePlugin(CSndPlaybackInstance* /*context*/) {
  return nullptr;
}

ISndSoftwareCodec* CreateVorbisBankPlugin(CSndPlaybackInstance* /*context*/) {
  return nullptr;
}
