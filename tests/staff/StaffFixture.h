// Rounded tables written out by hand for the staff passes, and page images as text lines.
#pragma once

#include "staff/DrawNotes.h"
#include "staff/PrintStaff.h"

#include <string>
#include <vector>

namespace korvel::test {

// A page operation as one line, the fields as the draw dump prints them.
inline std::string OpText(const PageImage& page, const DrawOp& op) {
    auto n = [](int v) { return " " + std::to_string(v); };
    switch (op.Kind) {
    case DrawOp::Kind::Text: {
        const TextOp t = page.TextAt(op);
        return "text" + n(t.X) + n(t.Y) + " " + std::string(t.Font) + n(t.Size) + n(t.Charset) +
               " " + std::string(t.Text);
    }
    case DrawOp::Kind::Line:
        return "line" + n(op.Line.X1) + n(op.Line.Y1) + n(op.Line.X2) + n(op.Line.Y2) +
               n(op.Line.Width);
    case DrawOp::Kind::Bezier:
        return "bezier" + n(op.Bezier.X0) + n(op.Bezier.Y0) + n(op.Bezier.X1) + n(op.Bezier.Y1) +
               n(op.Bezier.X2) + n(op.Bezier.Y2) + n(op.Bezier.X3) + n(op.Bezier.Y3) +
               n(op.Bezier.Width);
    }
    // Reached only for a kind the switch doesn't name. The empty string then matches no expected
    // line.
    return "";
}

inline std::vector<std::string> OpTexts(const PageImage& page) {
    std::vector<std::string> out;
    // One string per operation in page order, so an index here is also the index into Ops().
    for (const DrawOp& op : page.Ops()) out.push_back(OpText(page, op));
    return out;
}

// Text operations of one font and size.
inline std::vector<std::string> TextsOf(const PageImage& page, const std::string& font, int size) {
    std::vector<std::string> out;
    for (const DrawOp& op : page.Ops())
        if (op.Kind == DrawOp::Kind::Text && page.TextAt(op).Font == font &&
            page.TextAt(op).Size == size)
            out.push_back(OpText(page, op));
    return out;
}

inline int CountText(const PageImage& page, const std::string& text) {
    int n = 0;
    // The comparison adds 1 or 0. The kind is tested first, so TextAt is asked only about text
    // operations.
    for (const DrawOp& op : page.Ops())
        n += op.Kind == DrawOp::Kind::Text && page.TextAt(op).Text == text;
    return n;
}

// A song of staves 1..staves (treble unless told), rows added in table order.
struct StaffSong {
    Song song;
    RoundedTable table;
    StaffOptions options{false, 0, true, true, true};

    explicit StaffSong(int staves = 1, int32_t ticksPerQuarter = 96) {
        song.TicksPerQuarter = ticksPerQuarter;
        song.SelectedCount = staves;
        for (int s = 1; s <= staves; ++s) {
            // Staves count from 1, and this loop leaves slot 0 of the three arrays alone. Listed
            // position, source and staff are the same number here.
            song.SelectedListed[size_t(s)] = s;
            song.ListedSource[size_t(s)] = s;
            song.TrackNames[size_t(s)] = "Staff " + std::to_string(s);
        }
        Add({}); // row 0 holds nothing
    }

    // Grows all five tables together, so the returned index n addresses the same row in each of
    // them. A push to only one would shift every later record against its event.
    int32_t Add(const EventRow& r) {
        table.RoundedEvents.push_back(r);
        table.AXREs.emplace_back();
        table.ChordGroups.emplace_back();
        table.BeamLinks.emplace_back();
        table.TiePiece.push_back(0);
        const int32_t n = int32_t(table.RoundedEvents.size()) - 1;
        if (r.IsNote()) {
            // Maps the semitone within an octave to one of seven steps, a raised note sharing the
            // step below it. Key 61 gives 61 % 12 = 1, so step 0, and octave 61 / 12 = 5. Adding
            // 12 before the second modulo keeps the index in range for negative keys: -1 gives 11.
            static const int steps[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
            AXRE& a = table.AXREs.back();
            a.StaffStep = uint8_t(steps[(r.Type % 12 + 12) % 12]);
            a.StaffOctave = uint8_t(r.Type / 12);
            a.IsNote = 1;
            ChordGroup& g = table.ChordGroups.back();
            // A note starts as a group of its own, being its own leader and both its highest and
            // lowest key. Tests that need real chords change this through Group().
            g.HighKey = g.LowKey = r.Type;
            g.Leader = n;
        }
        return n;
    }
    int32_t Bar(int32_t start, int32_t columnTicks) {
        // A bar row carries its column length in the Duration field.
        return Add({kOtherRow, 0, start, columnTicks, 0, kBarRow, 0});
    }
    int32_t Meter(int32_t start, int32_t num, int32_t den) {
        // The denominator travels in Duration and the numerator in Value, the reverse of the
        // parameter order.
        return Add({kOtherRow, 0, start, den, num, kMeterRow, 0});
    }
    int32_t Key(int32_t start, int32_t value) {
        return Add({kOtherRow, 0, start, 0, value, kKeyRow, 0});
    }
    int32_t Rest(int32_t start, int32_t length, int32_t staff = 1) {
        return Add({kOtherRow, staff, start, length, 0, kRestRow, 0});
    }
    int32_t Note(int32_t start, int32_t length, int32_t key, int32_t staff = 1) {
        return Add({1, staff, start, length, 100, key, 0});
    }
    // Adds two rows per bar, so bar i (from 0) sits at row 2i + 1 in a fresh song. The rests go to
    // staff 1 only. Returns the row of the last bar line, or 0 when count is 0.
    int32_t Bars(int count, int32_t barTicks, int32_t columnTicks) {
        int32_t last = 0;
        for (int i = 0; i < count; ++i) {
            last = Bar(i * barTicks, columnTicks);
            Rest(i * barTicks, barTicks);
        }
        return last;
    }

    // The reference lasts until the next Add, which may move the vectors.
    AXRE& Spelled(int32_t n) { return table.AXREs[size_t(n)]; }
    ChordGroup& Group(int32_t n) { return table.ChordGroups[size_t(n)]; }
    BeamLink& Beam(int32_t n) { return table.BeamLinks[size_t(n)]; }

    // The table as rounding leaves it: EventCount rows and one zero row more.
    void Close() {
        // Counted before the closing row goes in: row 0 plus two added rows make a size of 3 and
        // an EventCount of 2, with the zero row at index 3.
        song.EventCount = int32_t(table.RoundedEvents.size()) - 1;
        Add({});
    }
    TableRows Rows() {
        if (song.EventCount == 0) Close();
        return TableRows(song, table);
    }
    StaffBook Print(const std::string& firstTrackName = "Song") {
        // A zero EventCount means the table is still open. Rows added after closing are not
        // counted, so build the whole song first.
        if (song.EventCount == 0) Close();
        StaffBook book;
        NoProgress progress;
        PrintStaff(song, table, options, firstTrackName, book, progress);
        return book;
    }
};

} // namespace korvel::test
