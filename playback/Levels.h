// How loud the output plays: the synthesizer's gain, the user's volume and the soft limit
// that keeps every sample below full scale.
#pragma once

#include <algorithm>
#include <cmath>

namespace korvel {

// FluidSynth's gain with the General MIDI SoundFont, chosen by measuring the first 20 s of
// real files: about as loud as Timidity plays them, the peaks of the densest below full
// scale before the limit.
inline constexpr float kSynthGain = 0.32f;

// The user's volume in percent (100 the default) as a factor: its square, so that the steps
// of the volume keys sound alike from loud to soft.
inline float VolumeFactor(int percent) {
    const float v = std::clamp(percent, 0, 100) / 100.0f;
    return v * v;
}

// Above -3 dBFS the level bends smoothly towards full scale and never reaches it: a dense
// passage is rounded off instead of clipped.
inline float SoftLimit(float x) {
    constexpr float kKnee = 0.7071f;    // -3 dBFS
    constexpr float kCeiling = 0.9990f; // what the bend approaches: 32734 of 32767
    constexpr float kRoom = kCeiling - kKnee;
    if (!std::isfinite(x)) return 0.0f; // a float file may hold anything
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    const float bent = kKnee + kRoom * std::tanh((a - kKnee) / kRoom);
    return std::copysign(std::min(bent, kCeiling), x);
}

} // namespace korvel
