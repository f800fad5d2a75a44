#pragma once
// The codec pair the engine's start-up wrapper registers for Vorbis media (company 0,
// codec 4): the source of streamed files first, then the source of media in banks.

class CSndPlaybackInstance;
class ISndSoftwareCodec;

// Each makes the source of one playing sound; null when it cannot be made.
ISndSoftwareCodec* CreateVorbisFilePlugin(CSndPlaybackInstance* context);
ISndSoftwareCodec* CreateVorbisBankPlugin(CSndPlaybackInstance* context);
