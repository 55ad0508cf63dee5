// The media player on SDL2's audio output (CreateMediaPlayer in TMediaPlayer.h makes it).
//
// MIDI files are read by Korvel's own reader and rendered by FluidSynth with the General
// MIDI SoundFont; WAV, MP3 and the other formats libsndfile reads are decoded by it and
// resampled to the output's rate. Lengths, positions and seeks are counted in the output's
// frames, so they are exact: the silence before a song's first note is kept, and a MIDI
// song lasts as its tempo map says to its last event.
//
// One audio output serves the whole process (AudioOutput.h): a player that starts takes it
// from another one, which stops where it was. With no sound device the output renders at
// real speed into nothing: the players keep time, with their end notices. Players are
// driven from one thread, the window's.
#pragma once

#include "playback/TMediaPlayer.h"

namespace korvel {

// Whether SDL's audio device opens (with SDL_AUDIODRIVER=dummy it does); false when the
// players keep time without sound.
bool AudioOutputOpen();

// Whether the output has closed because nothing plays, as it does a second after the last
// song stops: the next Play opens it anew.
bool AudioOutputIdle();

// Frames the output has rendered since it last opened: the last of what the device played
// (it may play silence of its own before them while it starts).
int64_t AudioOutputRenderedFrames();

} // namespace korvel
