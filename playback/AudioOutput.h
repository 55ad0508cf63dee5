// The process's one audio output: SDL's audio device (PipeWire, PulseAudio or ALSA, as the
// desktop has it; SDL_AUDIODRIVER names another), or, when no device opens, a clock that
// renders at real speed into nothing, so that players keep time without sound. It runs
// while a player plays and closes a moment after the last one stops, leaving the device to
// other programs. Every sample passes the volume and the soft limit on its way out, as
// 16-bit stereo at kOutputRate.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel {

class AudioOutput {
  public:
    // What the output plays: called on the output's thread with the mutex held.
    class Renderer {
      public:
        virtual ~Renderer() = default;
        virtual void RenderLocked(float* out, int frames) = 0;
        // The end notice posted by PostEndLocked, on the output's service thread.
        virtual void DeliverEndLocked(uint64_t ticket) = 0;
    };

    static AudioOutput& Get();
    ~AudioOutput();

    // Guards the players' states and what the output renders; the output's threads take it
    // for each block. Never held while the device opens or closes.
    std::recursive_mutex& Mutex() { return mutex_; }

    Renderer* RendererLocked() const { return renderer_; }
    // nullptr: silence, and the output closes a moment later.
    void SetRendererLocked(Renderer* renderer);
    // After a MIDI song's end the synthesizer's notes fade out instead of stopping dead.
    void FadeSynthesizerLocked();
    void PostEndLocked(Renderer* renderer, uint64_t ticket);
    // A renderer that goes away takes its notices with it.
    void ForgetLocked(Renderer* renderer);

    // Makes sure the output runs: opens the device, or starts the clock when it cannot be
    // opened. Called without the mutex.
    void Start();
    // Whether SDL's audio device opens; false when players keep time without sound.
    bool DeviceOpens();
    // Whether the output has closed since nothing plays.
    bool Idle();
    // Frames the output has rendered since it last opened. A device plays silence of its own
    // before the first of them while it starts: the rest of what it played are these.
    int64_t RenderedFrames();
    std::optional<std::string> TakeMessage();

    int Volume() const { return volume_; }
    void SetVolume(int percent);

    // Blocks of this many frames, about 23 ms.
    static constexpr int kBlockFrames = 1024;

  private:
    AudioOutput();
    void Fill(int16_t* out, int frames);
    static void Callback(void* self, uint8_t* stream, int bytes);
    bool OpenDevice(std::string& reason);
    void CloseWhenIdle();
    void Service();
    void RunClock();

    std::recursive_mutex mutex_;
    std::condition_variable_any wake_;
    Renderer* renderer_ = nullptr;
    struct Notice {
        Renderer* renderer;
        uint64_t ticket;
    };
    std::deque<Notice> notices_;
    int64_t fadeFrames_ = 0;
    std::chrono::steady_clock::time_point idleSince_;
    std::vector<float> mix_; // one block, rendered under the mutex
    int64_t rendered_ = 0;   // frames since the output opened
    std::atomic<int> volume_{100};
    bool quit_ = false;

    // Opening and closing, in this order before mutex_.
    std::mutex device_;
    bool running_ = false;
    bool open_ = false; // the same, under mutex_: the output's threads render only then
    bool sdlTried_ = false;
    bool sdlReady_ = false;
    std::string sdlError_;
    uint32_t deviceId_ = 0;
    std::thread clock_;
    bool clockQuit_ = false; // under mutex_
    bool told_ = false;
    std::optional<std::string> message_; // under device_

    std::thread service_; // last: it runs on the members above
};

} // namespace korvel
