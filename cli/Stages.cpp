/*
 * Prints the contents of a Session as tables, from the loaded song and its track views through the
 * rounded rows to the analysis and the chord and beam groups. Each function makes a Table with its
 * column names, streams the values of a row and closes it with EndRow. Values go by position, so a
 * column added to a header needs its value at the same place in the stream. The functions share no
 * state and only read the session, so each can run alone once the fields it prints are filled.
 */
#include "cli/Stages.h"

#include "cli/Table.h"

#include "rounding/ChangeLists.h"
#include <algorithm>

namespace korvel::cli {

void PrintSong(std::FILE* out, const Session& s) {
    const Song& song = s.song;
    Table t(out, {"name", "value"});
    // Takes the value as auto so that numbers and text both reach the Table with their own type;
    // the flags are widened to int64_t by the caller.
    auto value = [&](const std::string& name, auto v) { (t << name << v).EndRow(); };
    value("TicksPerQuarter", song.TicksPerQuarter);
    value("TrackCount", song.TrackCount);
    value("SongLengthTicks", song.SongLengthTicks);
    value("ListedCount", song.ListedCount);
    value("EmptySong", int64_t{song.EmptySong});
    value("LoadedRowCount", song.LoadedRowCount);
    for (int k = 1; k <= song.ListedCount; ++k) {
        // Builds the row's name from field and track: BassClef of track 2 becomes BassClef[2].
        auto name = [&](const char* field) {
            return std::string(field) + "[" + std::to_string(k) + "]";
        };
        // The song's own lists are indexed from 1, TrackItems from 0, hence k there and k - 1
        // here.
        const TrackItem& item = s.views.TrackItems[static_cast<size_t>(k - 1)];
        value(name("ListedSource"), song.ListedSource[k]);
        value(name("BassClef"), song.BassClef[k]);
        value(name("PitchStatsSum"), song.PitchStats[k].Sum);
        value(name("PitchStatsCount"), song.PitchStats[k].Count);
        value(name("TrackItem"), std::string_view(item.Text));
        value(name("TrackChecked"), int64_t{item.Checked});
    }
}

void PrintLoaded(std::FILE* out, const Session& s) {
    Table t(out, {"n", "Kind", "Track", "Start", "Duration", "Value", "Type", "Legato"});
    // LoadedRowCount is one past the last row printed: a count of 5 prints rows 1 to 4.
    // EventCount, used for the later tables, is itself a row, so the two loop bounds are not
    // interchangeable.
    for (int32_t n = 1; n < s.song.LoadedRowCount; ++n) {
        const EventRow& r = s.song.LoadedEvents[static_cast<size_t>(n)];
        (t << n << r.Kind << r.Track << r.Start << r.Duration << r.Value << r.Type
           << int64_t{r.Legato})
            .EndRow();
    }
}

void PrintTrackGrid(std::FILE* out, const Session& s) {
    Table t(out, {"row", "TrackName", "ExistEvents"});
    const auto& grid = s.views.TrackGrid;
    // Row 0 of the grid is skipped, and an empty grid prints the header alone.
    for (size_t row = 1; row < grid.size(); ++row)
        (t << static_cast<int64_t>(row) << std::string_view(grid[row][0])
           << std::string_view(grid[row][1]))
            .EndRow();
}

void PrintInfo(std::FILE* out, const Session& s) {
    Table t(out, {"box", "line", "text"});
    // Lines are numbered from 0, unlike the rows of the other tables. A box without lines leaves
    // no trace in the output.
    auto box = [&](const char* name, const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i)
            (t << name << static_cast<int64_t>(i) << std::string_view(lines[i])).EndRow();
    };
    box("Title", s.views.InfoTitle);
    box("Copyrigth", s.views.InfoCopyrigth);
    box("Comments", s.views.InfoComments);
}

void PrintTracks(std::FILE* out, const Session& s) {
    Table t(out, {"k", "checked", "item"});
    const auto& items = s.views.TrackItems;
    // k counts from 1, the same numbering that the track choice of the harmony command uses.
    for (size_t k = 1; k <= items.size(); ++k) {
        const TrackItem& item = items[k - 1];
        (t << static_cast<int64_t>(k) << int64_t{item.Checked} << std::string_view(item.Text))
            .EndRow();
    }
}

void PrintRounded(std::FILE* out, const Session& s) {
    Table t(out,
            {"n", "Kind", "Track", "Start", "Duration", "Value", "Type", "Legato", "TiePiece"});
    // TiePiece runs parallel to the rows and is read with the same n, so it must reach EventCount.
    for (int32_t n = 1; n <= s.song.EventCount; ++n) {
        const EventRow& r = s.table.Row(n);
        (t << n << r.Kind << r.Track << r.Start << r.Duration << r.Value << r.Type
           << int64_t{r.Legato} << int64_t{s.table.TiePiece[static_cast<size_t>(n)]})
            .EndRow();
    }
}

void PrintGrid(std::FILE* out, const Session& s) {
    Table t(out,
            {"n", "ID", "TrackName", "Chn", "Time", "Duration", "Pitch", "Velocity", "Legato"});
    for (int32_t n = 1; n <= s.song.EventCount; ++n) {
        t << n;
        // The header names eight columns after n, so EventGridRow has to give eight cells in that
        // order.
        for (const std::string& cell : EventGridRow(s.song, s.table, s.rounded, n))
            t << std::string_view(cell);
        t.EndRow();
    }
}

// Two sorts of rows share three columns: list entries as name, position and row number, then the
// box texts, with the box's name under "index" and its text under "row".
void PrintLists(std::FILE* out, const Session& s) {
    Table t(out, {"list", "index", "row"});
    auto list = [&](const char* name, const ChangeRowList& rows) {
        // Entries begin at 1 and Count() is one past the last, so a Count() of 3 prints entries 1
        // and 2.
        for (int32_t i = 1; i < rows.Count(); ++i) (t << name << i << rows[i]).EndRow();
    };
    list("TempoRows", s.table.TempoRows);
    list("MeterRows", s.table.MeterRows);
    list("KeyRows", s.table.KeyRows);
    (t << "box"
       << "BPM" << std::string_view(s.rounded.BoxBpm))
        .EndRow();
    (t << "box"
       << "Meter" << std::string_view(s.rounded.BoxMeter))
        .EndRow();
    (t << "box"
       << "Key" << std::string_view(s.rounded.BoxKey))
        .EndRow();
}

void PrintChanges(std::FILE* out, const Session& s) {
    Table t(out, {"window", "row", "Time", "Value"});
    // The order of the kinds here is the order of the blocks in the output. Each block numbers its
    // rows from 1 again, with the caption in the first column to tell them apart.
    for (ChangeKind kind : {ChangeKind::Tempo, ChangeKind::Meter, ChangeKind::Key}) {
        ChangeListView view = ChangeList(kind, s.table, s.rounded);
        for (size_t row = 1; row <= view.Rows.size(); ++row) {
            const auto& [time, value] = view.Rows[row - 1];
            (t << std::string_view(view.Caption) << static_cast<int64_t>(row)
               << std::string_view(time) << std::string_view(value))
                .EndRow();
        }
    }
}

namespace {

// Entries 1..count of a 1-based list, joined by ",".
template <typename List> std::string Joined(const List& list, int64_t count) {
    // Entry 0 is never read, and the list's size bounds the loop as well as count: {0, 4, 7, 9}
    // with count 2 gives "4,7", with count 8 "4,7,9". A count of 0 gives empty text.
    std::string text;
    for (int64_t i = 1; i <= count && i < static_cast<int64_t>(list.size()); ++i) {
        if (i > 1) text += ",";
        text += std::to_string(int64_t{list[static_cast<size_t>(i)]});
    }
    return text;
}

} // namespace

void PrintAnalysis(std::FILE* out, const Session& s) {
    Table t(out, {"n",
                  "NoteName",
                  "StaffStep",
                  "StaffOctave",
                  "Accidental",
                  "NaturalCount",
                  "NameFromChord",
                  "IsNote",
                  "ChordLabel",
                  "ChordTones",
                  "ChordRoot",
                  "ChordCode",
                  "OnBarStart",
                  "KeyModeLabel",
                  "KeyLabel",
                  "KeyIndex",
                  "KeyMark",
                  "OffKeyTone",
                  "LeadingTone",
                  "OffKeyCount",
                  "OffKeyPcs",
                  "Mode",
                  "Tonic",
                  "ModeOpen",
                  "FunctionLabel"});
    for (int32_t n = 1; n <= s.song.EventCount; ++n) {
        // AXREs is read without a size test, so it must hold an entry for every row up to
        // EventCount.
        const AXRE& x = s.table.AXREs[static_cast<size_t>(n)];
        // OffKeyPcs is cut to OffKeyCount entries, so one column holds a list of any length and
        // the number of columns stays fixed.
        t << n << std::string_view(x.NoteName) << x.StaffStep << x.StaffOctave
          << static_cast<int>(x.Accidental) << x.NaturalCount << x.NameFromChord << x.IsNote
          << std::string_view(x.AAOut.ChordLabel) << std::string_view(x.AAOut.ChordTones)
          << x.AAOut.ChordRoot << x.AAOut.ChordCode << x.AAOut.OnBarStart
          << std::string_view(x.TAOut.KeyModeLabel) << std::string_view(x.TAOut.KeyLabel)
          << x.TAOut.KeyIndex << x.TAOut.KeyMark << x.OffKeyTone << x.LeadingTone << x.OffKeyCount
          << std::string_view(Joined(x.OffKeyPcs, x.OffKeyCount)) << x.Mode << x.Tonic << x.ModeOpen
          << std::string_view(x.FunctionLabel);
        t.EndRow();
    }
}

void PrintGroups(std::FILE* out, const Session& s) {
    // The columns with a leading B come from BeamLink, the others from ChordGroup; the letter
    // keeps apart fields that both have, such as HighKey and StemUp.
    Table t(out,
            {"n",       "SharedStaff", "IsChord",     "IsLeader", "IsLast",   "StemUp",  "HighKey",
             "LowKey",  "Leader",      "MemberCount", "Members",  "BMeanKey", "BBeamed", "BHighKey",
             "BLowKey", "BFromPrev",   "BToNext",     "BPrevRow", "BNextRow", "BStemUp"});
    // Both lists are read with the same n, so the shorter one sets the end. If either is empty,
    // only the header is printed.
    const size_t rows = std::min(s.table.ChordGroups.size(), s.table.BeamLinks.size());
    for (int32_t n = 1; n <= s.song.EventCount && static_cast<size_t>(n) < rows; ++n) {
        const ChordGroup& g = s.table.ChordGroups[static_cast<size_t>(n)];
        const BeamLink& b = s.table.BeamLinks[static_cast<size_t>(n)];
        t << n << g.SharedStaff << g.IsChord << g.IsLeader << g.IsLast << g.StemUp << g.HighKey
          << g.LowKey << g.Leader << g.MemberCount
          << std::string_view(Joined(g.Members, g.MemberCount)) << b.MeanKey << b.Beamed
          << b.HighKey << b.LowKey << b.FromPrev << b.ToNext << b.PrevRow << b.NextRow << b.StemUp;
        t.EndRow();
    }
}

} // namespace korvel::cli
