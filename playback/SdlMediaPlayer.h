// The media player on SDL2_mixer (CreateMediaPlayer in TMediaPlayer.h makes it).
//
// One audio output serves the whole process, opened on first use: the sound card, or SDL's
// dummy driver when the card cannot be opened (real decoding at real speed, no sound). When
// SDL_AUDIODRIVER names a driver, only that one is tried. With no output at all a player
// still works as a clock: the length read from the file, the position moving in real time
// and the end notice when the length has passed. SDL2_mixer plays one song at a time: a
// player that starts takes the output from another one, which stops where it was.
//
// MIDI goes through the library's own Timidity with the freepats instrument set
// (TIMIDITY_CFG names another set). Players are driven from one thread, the window's.
#pragma once

#include "playback/TMediaPlayer.h"

namespace korvel {

// Opens the process's audio output when not yet done; false when there is none and players
// only keep time.
bool AudioOutputOpen();

} // namespace korvel
