/*
 * Creates the file and bank Vorbis sources for a playback instance, with both objects allocated
 * from the engine's default pool.
 */
#include "sound/core/engine/SndPoolNew.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "sound/sources/vorbis/source/CSndSrcBankVorbis.h"
#include "sound/sources/vorbis/source/CSndSrcFileVorbis.h"

ISndSoftwareCodec* CreateVorbisFilePlugin(CSndPlaybackInstance* context) {
  return SndNew<CSndSrcFileVorbis>(g_LEngineDefaultPoolId, context);
}

ISndSoftwareCodec* CreateVorbisBankPlugin(CSndPlaybackInstance* context) {
  return SndNew<CSndSrcBankVorbis>(g_LEngineDefaultPoolId, context);
}
