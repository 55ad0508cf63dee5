// The signs before a note and the keys, as the table and every pass after rounding count
// them.
#pragma once

#include <cstdint>
#include <optional>

namespace korvel {

// ---- accidentals ----

// The sign written before a note head. The bytes are those of the table and of korvel-cli's
// dumps: a flat and a double flat are the alterations -1 and -2 held in a byte.
enum class Accidental : uint8_t {
    None = 0,
    Sharp = 1,
    DoubleSharp = 2,
    Flat = 255,
    DoubleFlat = 254,
};

// The sign that writes an alteration -2..+2; none for any other.
constexpr Accidental AccidentalOf(int alteration) {
    switch (alteration) {
    case +1:
        return Accidental::Sharp;
    case +2:
        return Accidental::DoubleSharp;
    case -1:
        return Accidental::Flat;
    case -2:
        return Accidental::DoubleFlat;
    default:
        return Accidental::None;
    }
}

// ---- keys ----

// A key index: 0 C/a, 1..7 the keys of one to seven sharps (G D A E H Fis Cis), 8..14 those
// of one to seven flats (F B Es As Des Ges Ces).
inline constexpr int kKeyCount = 15;
inline constexpr int kMaxKeySigns = 7; // sharps or flats in a key signature

constexpr bool IsKeyIndex(int key) {
    return key >= 0 && key < kKeyCount;
}
constexpr bool IsSharpKey(int key) {
    return key >= 1 && key <= kMaxKeySigns;
}
constexpr bool IsFlatKey(int key) {
    return key > kMaxKeySigns && key < kKeyCount;
}

// The key of 0..7 sharps, or of 0..7 flats; no sharps or flats is C/a.
constexpr int SharpKey(int sharps) {
    return sharps;
}
constexpr int FlatKey(int flats) {
    return flats == 0 ? 0 : kMaxKeySigns + flats;
}

// The sharps or flats in the signature of a key; 0 for C/a and anything that is no key.
constexpr int AccidentalsOfKey(int key) {
    if (IsSharpKey(key)) return key;
    if (IsFlatKey(key)) return key - kMaxKeySigns;
    return 0;
}

// Steps round the circle of fifths from C: the sharps, or minus the flats.
constexpr int FifthsOfKey(int key) {
    return IsFlatKey(key) ? -AccidentalsOfKey(key) : AccidentalsOfKey(key);
}

// The key index of a key row's Value: 0..7 sharps as 0..7, one to seven flats as 255..249
// (the byte of minus the flats); nothing for any other value.
constexpr std::optional<int> KeyIndexOfValue(int32_t value) {
    if (value >= 0 && value <= kMaxKeySigns) return SharpKey(value);
    if (value >= 256 - kMaxKeySigns && value <= 255) return FlatKey(256 - value);
    return std::nullopt;
}

} // namespace korvel
