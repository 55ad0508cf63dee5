// Grids with triplets: which beats take triplets, and how notes, rests and ties are cut there.
#include "rounding/RoundingFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

using namespace test;

constexpr int k16 = 1, k8t = 3, k16t = 4;

struct N {
    int32_t Start, Length;
    uint8_t Legato = 0;
};

// One 4/4 bar at 480 ticks a quarter (two bars when a note runs past 1920), notes of key 60.
std::vector<EventRow> Song(const std::vector<N>& notes) {
    std::vector<EventRow> rows{Bar(0, 1), MeterAt(0, 4, 4)};
    int32_t end = 1920;
    for (const N& n : notes) end = std::max(end, n.Start + n.Length);
    const bool twoBars = end > 1920;
    for (const N& n : notes)
        if (n.Start < 1920) rows.push_back(NoteOf(n.Start, n.Length, 60, n.Legato));
    rows.push_back(Bar(1920, 2));
    for (const N& n : notes)
        if (n.Start >= 1920) rows.push_back(NoteOf(n.Start, n.Length, 60, n.Legato));
    if (twoBars) rows.push_back(Bar(3840, 3));
    return rows;
}

// The notes and rests of staff 1: "n0+160", "n0+160~" when tied on, "r160+160".
std::string Written(const Rounded& r) {
    std::string out;
    for (const EventRow& row : r.Rows()) {
        if (!row.IsNote() && !row.Is(kRestRow)) continue;
        out += (out.empty() ? "" : " ") + std::string(row.IsNote() ? "n" : "r") +
               std::to_string(row.Start) + "+" + std::to_string(row.Duration) +
               (row.Legato ? "~" : "");
    }
    return out;
}

std::string Spans(const Rounded& r) {
    std::string out;
    for (const TupletSpan& s : r.table.TupletSpans)
        out += (out.empty() ? "" : " ") + std::to_string(s.Start) + "-" + std::to_string(s.End);
    return out;
}

TEST(TripletGridTest, BeatsTakeTripletsWhereTheirNotesStand) {
    struct Case {
        const char* What;
        int Grid;
        std::vector<N> Notes;
        const char* Spans;
        const char* Written;
    };
    const Case cases[] = {
        {"a beat of triplet eighths",
         k16t,
         {{0, 160}, {160, 160}, {320, 160}, {480, 1440}},
         "0-480",
         "n0+160 n160+160 n320+160 n480+1440"},
        {"played a little off",
         k16t,
         {{3, 155}, {165, 150}, {318, 160}, {480, 1440}},
         "0-480",
         "n0+160 n160+160 n320+160 n480+1440"},
        {"a beat of triplet sixteenths",
         k16t,
         {{0, 80}, {80, 80}, {160, 80}, {240, 80}, {320, 80}, {400, 80}, {480, 1440}},
         "0-480",
         "n0+80 n80+80 n160+80 n240+80 n320+80 n400+80 n480+1440"},
        {"triplet quarters over a half bar",
         k8t,
         {{0, 320}, {320, 320}, {640, 320}, {960, 960}},
         "0-960",
         "n0+320 n320+320 n640+320 n960+960"},
        {"straight and triplet beats in turn",
         k16t,
         {{0, 240},
          {240, 240},
          {480, 160},
          {640, 160},
          {800, 160},
          {960, 480},
          {1440, 160},
          {1600, 160},
          {1760, 160}},
         "480-960 1440-1920",
         "n0+240 n240+240 n480+160 n640+160 n800+160 n960+480 n1440+160 n1600+160 n1760+160"},
        {"a triplet with a rest in it",
         k16t,
         {{0, 160}, {320, 160}, {480, 1440}},
         "0-480",
         "n0+160 r160+160 n320+160 n480+1440"},
        // Cut where the triplet begins and where it ends, tied over.
        {"a tie into and out of a triplet",
         k16t,
         {{0, 240}, {240, 400}, {640, 160}, {800, 400}, {1200, 240}, {1440, 480}},
         "480-960",
         "n0+240 n240+240~ n480+160 n640+160 n800+160~ n960+240 n1200+240 n1440+480"},
        // A span never crosses a bar line: the note the file cuts there stays cut and tied.
        {"a triplet over a bar line",
         k16t,
         {{1440, 160}, {1600, 160}, {1760, 160, 1}, {1920, 160}, {2080, 160}, {2240, 1600}},
         "1440-1920 1920-2400",
         "r0+1440 n1440+160 n1600+160 n1760+160~ n1920+160 n2080+160 n2240+160~ n2400+1440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Rounded r = RoundRowsOf(Song(c.Notes), c.Grid);
        EXPECT_EQ(Spans(r), c.Spans);
        EXPECT_EQ(Written(r), c.Written);
    }
}

TEST(TripletGridTest, BinaryMusicRoundsAsOnItsBinaryGrid) {
    const std::vector<std::vector<N>> songs{
        // a dotted eighth and a sixteenth, then 32nds, a tick late as notation programs write
        {{1, 359}, {361, 119}, {481, 59}, {541, 59}, {601, 59}, {661, 59}, {721, 239}, {961, 959}},
        // a rolled chord: its notes a hand's spread apart, held together to the bar's end
        {{0, 1920}, {47, 1873}, {96, 1824}, {145, 1775}},
        // straight eighths and sixteenths
        {{0, 240}, {240, 120}, {360, 120}, {480, 480}, {960, 960}},
    };
    for (const auto& notes : songs) {
        const Rounded binary = RoundRowsOf(Song(notes), k16);
        const Rounded triplets = RoundRowsOf(Song(notes), k16t);
        EXPECT_EQ(triplets.Rows(), binary.Rows());
        EXPECT_EQ(triplets.Ties(), binary.Ties());
        EXPECT_TRUE(triplets.table.TupletSpans.empty());
    }
    // Ticks per quarter that do not hold a 32nd exactly keep the binary grid.
    const std::vector<EventRow> odd{Bar(0, 1), NoteOf(0, 33, 60), NoteOf(33, 33, 60),
                                    NoteOf(66, 34, 60), Bar(400, 2)};
    EXPECT_EQ(RoundRowsOf(odd, k16t, 1, {}, 100).Rows(), RoundRowsOf(odd, k16, 1, {}, 100).Rows());
}

} // namespace
} // namespace korvel
