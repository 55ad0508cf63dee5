// What a player renders into the audio output: a MIDI file through the process's FluidSynth
// synthesizer, or a WAV or MP3 file through libsndfile. Positions and lengths are output
// frames at kOutputRate, so that every position the player reports comes from the count of
// frames rendered.
#pragma once

#include "playback/AudioLength.h"
#include "playback/MidiSequence.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

inline constexpr int kOutputRate = 44100;

// The SoundFont the synthesizer reads: KORVEL_SOUNDFONT when set, else the General MIDI set
// that Debian's fluid-soundfont-gm installs, else the system's default GM set.
std::string SoundFontFile();

class SoundSource {
  public:
    virtual ~SoundSource() = default;
    int64_t LengthFrames() const { return length_; }
    // The song's own length: a MIDI file's by its tempo map, an audio file's by its frames.
    int64_t LengthMs() const { return lengthMs_; }
    int64_t Position() const { return position_; }
    bool Ended() const { return position_ >= length_; }
    // Where the next Render starts, within 0..LengthFrames.
    virtual void Seek(int64_t frame) = 0;
    // Fills frames stereo frames (interleaved float) from the position on, moving it on by as
    // many as it renders of the song; what follows the song's end is its fading (MIDI) or
    // silence. A source may hold back (render silence, not move on) while it sets up.
    virtual void Render(float* out, int frames) = 0;

  protected:
    int64_t length_ = 0;
    int64_t lengthMs_ = 0;
    int64_t position_ = 0;
};

// Through the process's one synthesizer with the General MIDI SoundFont, which is large: it
// is loaded on the first MIDI file and kept. Throws std::runtime_error with the reason (the
// reader's, or the SoundFont that is missing).
std::unique_ptr<SoundSource> OpenMidiSource(const std::string& file);
// WAV, MP3 or any other file libsndfile decodes. Throws std::runtime_error with the reason, in
// the words of the kind its header or its name gives it ("it is not a WAV file").
std::unique_ptr<SoundSource> OpenAudioFileSource(const std::string& file, AudioKind kind);

// After a MIDI song, the synthesizer's notes fade: rendered into out, when it holds any.
void RenderSynthesizerTail(float* out, int frames);

} // namespace korvel
