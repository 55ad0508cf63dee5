// The real MIDI files of ../shared/midi. A developer's machine may lack them, and the tests
// that read them skip there; CI always lays the folder beside its clone, so in CI (CI=true)
// a missing folder is a broken set-up and fails the test rather than letting it pass unseen.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::test {

inline bool SharedMidiRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// Why a test of the shared files cannot run: `path` (the folder or a file in it) is
// missing; empty when it is there.
inline std::string MissingSharedMidi(const std::filesystem::path& path) {
    if (std::filesystem::exists(path)) return {};
    return "the shared MIDI files are not there: " + path.string() + " is missing";
}

} // namespace korvel::test

// In a Google Test: leaves the test, failed in CI and skipped elsewhere, when `path` is missing.
#define SHARED_MIDI_OR_SKIP(path)                                                                  \
    do {                                                                                           \
        if (const std::string missing_ = ::korvel::test::MissingSharedMidi(path);                  \
            !missing_.empty()) {                                                                   \
            if (::korvel::test::SharedMidiRequired()) GTEST_FAIL() << missing_;                    \
            GTEST_SKIP() << missing_;                                                              \
        }                                                                                          \
    } while (false)

// The same in a Qt Test.
#define SHARED_MIDI_OR_QSKIP(path)                                                                 \
    do {                                                                                           \
        if (const std::string missing_ = ::korvel::test::MissingSharedMidi(path);                  \
            !missing_.empty()) {                                                                   \
            if (::korvel::test::SharedMidiRequired()) QFAIL(missing_.c_str());                     \
            QSKIP(missing_.c_str());                                                               \
        }                                                                                          \
    } while (false)
