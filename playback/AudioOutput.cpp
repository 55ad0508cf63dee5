#include "playback/AudioOutput.h"

#include "playback/Levels.h"
#include "playback/SoundSources.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvel {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough that Stop then Continue, or the next song of a list, finds the device open.
constexpr auto kIdleClose = std::chrono::milliseconds(1000);
// The notes of a MIDI song's end fade for that long; the device then still runs.
constexpr int64_t kFadeFrames = kOutputRate * 3 / 4;

} // namespace

AudioOutput& AudioOutput::Get() {
    static AudioOutput output;
    return output;
}

AudioOutput::AudioOutput() : service_([this] { Service(); }) {}

AudioOutput::~AudioOutput() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        clockQuit_ = true;
        renderer_ = nullptr;
    }
    wake_.notify_all();
    service_.join();
    std::lock_guard device(device_);
    if (deviceId_) SDL_CloseAudioDevice(deviceId_);
    if (clock_.joinable()) clock_.join();
    if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOutput::SetRendererLocked(Renderer* renderer) {
    renderer_ = renderer;
    fadeFrames_ = 0;
    if (!renderer) idleSince_ = Clock::now();
    wake_.notify_all();
}

void AudioOutput::FadeSynthesizerLocked() {
    fadeFrames_ = kFadeFrames;
}

void AudioOutput::PostEndLocked(Renderer* renderer, uint64_t ticket) {
    notices_.push_back({renderer, ticket});
    wake_.notify_all();
}

void AudioOutput::ForgetLocked(Renderer* renderer) {
    if (renderer_ == renderer) SetRendererLocked(nullptr);
    std::erase_if(notices_, [renderer](const Notice& n) { return n.renderer == renderer; });
}

void AudioOutput::SetVolume(int percent) {
    volume_ = std::clamp(percent, 0, 100);
}

void AudioOutput::Fill(int16_t* out, int frames) {
    std::lock_guard lock(mutex_);
    const size_t samples = 2 * size_t(frames);
    if (mix_.size() < samples) mix_.resize(samples);
    float* mix = mix_.data();
    if (!open_) {
        // Closing or not yet open: nothing is played into a device that is going.
        std::fill(mix, mix + samples, 0.0f);
    } else if (renderer_) {
        renderer_->RenderLocked(mix, frames);
    } else if (fadeFrames_ > 0) {
        RenderSynthesizerTail(mix, frames);
        fadeFrames_ -= frames;
    } else {
        std::fill(mix, mix + samples, 0.0f);
    }
    if (open_) rendered_ += frames;
    const float factor = VolumeFactor(volume_);
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(std::lrint(SoftLimit(mix[i] * factor) * 32767.0f));
}

void AudioOutput::Callback(void* self, uint8_t* stream, int bytes) {
    static_cast<AudioOutput*>(self)->Fill(reinterpret_cast<int16_t*>(stream), bytes / 4);
}

bool AudioOutput::OpenDevice(std::string& reason) {
    if (!sdlTried_) {
        sdlTried_ = true;
        // A Qt program keeps its own handling of Ctrl+C and termination.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdlReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!sdlReady_) sdlError_ = SDL_GetError();
    }
    if (!sdlReady_) {
        reason = sdlError_;
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kBlockFrames;
    want.callback = &AudioOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes, and our frames stay ours.
    deviceId_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (deviceId_ == 0) {
        reason = SDL_GetError();
        return false;
    }
    return true;
}

void AudioOutput::Start() {
    std::lock_guard device(device_);
    if (running_) return;
    std::string reason;
    const bool opened = OpenDevice(reason);
    {
        // Open before the first block, so that the song starts with it.
        std::lock_guard lock(mutex_);
        open_ = true;
        rendered_ = 0;
        clockQuit_ = false;
        idleSince_ = Clock::now();
    }
    running_ = true;
    if (opened) {
        SDL_PauseAudioDevice(deviceId_, 0);
        return;
    }
    clock_ = std::thread([this] { RunClock(); });
    if (!told_) {
        told_ = true;
        message_ =
            "No sound device could be opened (" + reason + "); Korvel plays on without sound.";
    }
}

bool AudioOutput::DeviceOpens() {
    std::lock_guard device(device_);
    if (running_) return deviceId_ != 0;
    std::string reason;
    if (!OpenDevice(reason)) return false;
    SDL_CloseAudioDevice(deviceId_);
    deviceId_ = 0;
    return true;
}

bool AudioOutput::Idle() {
    std::lock_guard device(device_);
    return !running_;
}

int64_t AudioOutput::RenderedFrames() {
    std::lock_guard lock(mutex_);
    return rendered_;
}

std::optional<std::string> AudioOutput::TakeMessage() {
    std::lock_guard device(device_);
    return std::exchange(message_, std::nullopt);
}

void AudioOutput::CloseWhenIdle() {
    std::lock_guard device(device_);
    {
        std::lock_guard lock(mutex_);
        // A player may have started meanwhile.
        if (!open_ || renderer_ || Clock::now() < idleSince_ + kIdleClose) return;
        open_ = false;
        clockQuit_ = true;
    }
    wake_.notify_all();
    if (deviceId_) SDL_CloseAudioDevice(deviceId_);
    deviceId_ = 0;
    if (clock_.joinable()) clock_.join();
    running_ = false;
}

void AudioOutput::Service() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        while (!notices_.empty()) {
            const Notice notice = notices_.front();
            notices_.pop_front();
            notice.renderer->DeliverEndLocked(notice.ticket);
        }
        if (open_ && !renderer_) {
            const auto due = idleSince_ + kIdleClose;
            if (Clock::now() >= due) {
                lock.unlock(); // the device's lock comes first
                CloseWhenIdle();
                lock.lock();
                continue;
            }
            wake_.wait_until(lock, due);
        } else {
            wake_.wait(lock);
        }
    }
}

void AudioOutput::RunClock() {
    // Real speed without a device: the blocks are due one after the other from the start,
    // and a stall of more than a second is not caught up.
    std::vector<int16_t> block(2 * kBlockFrames);
    auto start = Clock::now();
    int64_t frames = 0;
    std::unique_lock lock(mutex_);
    while (!clockQuit_) {
        lock.unlock();
        Fill(block.data(), kBlockFrames);
        lock.lock();
        frames += kBlockFrames;
        auto due = start + std::chrono::nanoseconds(frames * 1000000000 / kOutputRate);
        if (Clock::now() - due > std::chrono::seconds(1)) {
            start = Clock::now();
            frames = 0;
            due = start;
        }
        wake_.wait_until(lock, due, [this] { return clockQuit_; });
    }
}

} // namespace korvel
