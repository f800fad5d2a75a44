#pragma once
// Hands a rendered buffer's markers to the playing manager, which frees their list; with
// no playing manager the list is freed here.

struct SndAudioBuffer;

void SndHandOverMarkers(SndAudioBuffer& buffer);
