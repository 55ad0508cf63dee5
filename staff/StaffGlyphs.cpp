/*
 * Reads drawing data off a duration's note value; a duration without one gives null, zero or
 * nothing.
 */
#include "staff/StaffGlyphs.h"

namespace korvel {

const ValueGlyphs* GlyphsOfValue(WrittenDuration d) {
    const NoteValue* value = NoteValueOf(d);
    // The glyph table has only plain and single-dotted columns, so more dots must stop here.
    if (!value || value->Dots > 1) return nullptr;
    return &kValueGlyphs[static_cast<size_t>(value->Type)][static_cast<size_t>(value->Dots)];
}

int BeamCount(WrittenDuration d) {
    const NoteValue* value = NoteValueOf(d);
    return value ? value->Beams : 0;
}

std::optional<int> ChordLineOffset(WrittenDuration d) {
    const NoteValue* value = NoteValueOf(d);
    if (!value || value->ChordLine == 0) return std::nullopt;
    return value->ChordLine;
}

} // namespace korvel
