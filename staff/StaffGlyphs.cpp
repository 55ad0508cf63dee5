/*
 * Looks up how a note value is drawn, answering null, 0 or nothing when the tables have no entry
 * for it.
 */
#include "staff/StaffGlyphs.h"

namespace korvel {

const ValueGlyphs* GlyphsOfValue(int64_t u) {
    const size_t i = NoteValueIndex(u);
    return i < kValueGlyphs.size() ? &kValueGlyphs[i] : nullptr;
}

int BeamCount(int64_t u) {
    const NoteValue* value = NoteValueOf(u);
    return value ? value->Beams : 0;
}

// A stored 0 means no line, so a returned offset is never 0.
std::optional<int> ChordLineOffset(int64_t u) {
    const NoteValue* value = NoteValueOf(u);
    if (!value || value->ChordLine == 0) return std::nullopt;
    return value->ChordLine;
}

} // namespace korvel
