#include "staff/StaffGlyphs.h"

namespace korvel {

const ValueGlyphs* GlyphsOfValue(int64_t u) {
    for (const ValueGlyphs& g : kValueGlyphs)
        if (g.U == u) return &g;
    return nullptr;
}

int BeamCount(int64_t u) {
    switch (u) {
    case 1:
        return 4;
    case 2:
    case 3:
        return 3;
    case 4:
    case 6:
        return 2;
    case 8:
    case 12:
        return 1;
    default:
        return 0;
    }
}

std::optional<int> ChordLineOffset(int64_t u) {
    switch (u) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 8:
    case 12:
    case 16:
    case 24:
        return 8;
    case 32:
    case 48:
        return 7;
    default:
        return std::nullopt;
    }
}

} // namespace korvel
