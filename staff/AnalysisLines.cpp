/*
 * Writes the chord, tonal and function texts of one analysis row from a table, each entry of which
 * pairs a check box and a height with a test and a text getter. DrawAnalysisLines walks that table
 * in order, so the drawing order is the order of its entries.
 */
#include "staff/AnalysisLines.h"

#include <string>

namespace korvel {

namespace {

constexpr int kAnalysisSize = 8;

enum class View { Chord, Tonal, Function };

struct AnalysisLine {
    int Offset;
    View Box;
    bool (*Shown)(const AXRE&);
    // Returns a reference into the AXRE it is given, so an entry must name a stored string, not
    // build one.
    const std::string& (*Text)(const AXRE&);
};

// In drawing order: chord lines, the function line, then the tonal lines.
const AnalysisLine kAnalysisLines[] = {
    {50, View::Chord, [](const AXRE& a) { return !a.AAOut.ChordLabel.empty(); },
     [](const AXRE& a) -> const std::string& { return a.AAOut.ChordLabel; }},
    {60, View::Chord,
     [](const AXRE& a) { return !a.AAOut.ChordLabel.empty() && a.AAOut.ChordCode == kComplex; },
     [](const AXRE& a) -> const std::string& { return a.AAOut.ChordTones; }},
    {100, View::Function, [](const AXRE& a) { return !a.FunctionLabel.empty(); },
     [](const AXRE& a) -> const std::string& { return a.FunctionLabel; }},
    {70, View::Tonal, [](const AXRE& a) { return !a.TAOut.KeyModeLabel.empty(); },
     [](const AXRE& a) -> const std::string& { return a.TAOut.KeyModeLabel; }},
    {80, View::Tonal, [](const AXRE& a) { return !a.TAOut.KeyLabel.empty(); },
     [](const AXRE& a) -> const std::string& { return a.TAOut.KeyLabel; }},
};

bool Checked(const StaffOptions& options, View box) {
    switch (box) {
    case View::Chord:
        return options.CheckBoxAA;
    case View::Tonal:
        return options.CheckBoxTA;
    case View::Function:
        return options.CheckBoxFA;
    }
    return false;
}

} // namespace

// Staff rows are 100 apart: with w = 0, h = 2 and g = 4 the result is 200 + 25 = 225.
int64_t AnalysisBaseY(int64_t w, int32_t h, int32_t g) {
    if (g < h) return w - 25;
    return w + int64_t{100} * (g - h) + 25;
}

void DrawAnalysisLines(StaffCanvas& canvas, const AXRE& analysis, int64_t x0, int64_t y0,
                       const StaffOptions& options) {
    canvas.TextFont(kAnalysisSize);
    // A larger SpinEditA lifts the texts: y0 = 225 and SpinEditA = 10 put the chord label at 225 +
    // 50 - 10 = 265.
    for (const AnalysisLine& line : kAnalysisLines)
        if (Checked(options, line.Box) && line.Shown(analysis))
            canvas.Text(x0 - 3, y0 + line.Offset - options.SpinEditA, line.Text(analysis));
    canvas.MusicFont();
}

} // namespace korvel
