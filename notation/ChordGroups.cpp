/*
 * Groups the notes of a rounded table into chords, joins chords under beams and decides which way
 * stems point, writing it all into the table's ChordGroups and BeamLinks. Rows that start together
 * on one staff with the same length level become one group, whose first row leads it and holds the
 * member list. Later passes walk only these leaders and the rows that are not notes. Stems are set
 * in three rounds, a later one overwriting an earlier one: by group, then by beam, then by voice,
 * which leaves beamed chords alone. Row number 0 stands for no row throughout.
 */
#include "notation/ChordGroups.h"

#include "notation/NoteValues.h"
#include "notation/Tuplets.h"
#include "rounding/TableRows.h"
#include "song/Meter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace korvel {

namespace {

// The highest GroupLevel the grouping has room for. Arrays by level hold one slot more, so a level
// serves directly as the index; slot 0 stays unused, since level 0 means a row that is not
// grouped.
constexpr int kLevels = 6;

// The table as the grouping reads it, with the song's staffs and clefs.
struct Rows {
    const Song& song;
    mutable WritableRows table; // a copy of the view: one indirection less in the walks

    int32_t Count() const { return table.Count(); }
    const EventRow& Row(int32_t n) const { return table.Row(n); }
    // Const, yet it hands out a group to write to: the passes take a const Rows& and still fill in
    // the table through it. The mutable view makes this possible.
    ChordGroup& Group(int32_t n) const { return table.Group(n); }
    BeamLink& Beam(int32_t n) const { return table.Beam(n); }
    bool InRange(int32_t n) const { return table.InTable(n); }

    WrittenDuration Length(int32_t n) const { return ShownLength(table, n); }
    // Level of a note row that takes part in grouping, 0 for every other row.
    int LevelOf(int32_t n) const {
        const EventRow& row = Row(n);
        // The staff check also protects the arrays of kMaxTracks + 1 lists indexed by Track
        // further on.
        if (!row.IsNote() || row.Track < 1 || row.Track > kMaxTracks) return 0;
        const NoteValue* value = NoteValueOf(Length(n));
        return value ? value->GroupLevel : 0;
    }
    bool IsBassStaff(int32_t staff) const {
        if (staff < 1 || staff > kMaxTracks) return false;
        // BassClef is not indexed by staff number: SelectedListed first turns the staff into the
        // number it is listed under. A number out of range at either step counts as no bass clef.
        const int32_t listed = song.SelectedListed[static_cast<size_t>(staff)];
        if (listed < 1 || listed > kMaxTracks) return false;
        return song.BassClef[static_cast<size_t>(listed)] == 1;
    }
    uint8_t StemUpByMean(int64_t meanKey, int32_t staff) const {
        return korvel::StemUpByMean(TrebleKey(meanKey, IsBassStaff(staff))) ? 1 : 0;
    }
};

// ---- Chord groups -------------------------------------------------------------------------

struct GroupWork {
    // The extremes start outside in, so the first key replaces both: after keys 60 and 67 the
    // group has LowKey 60, HighKey 67, Sum 127 and Count 2.
    int64_t Sum = 0;
    int32_t Count = 0;
    int32_t HighKey = 0;
    int32_t LowKey = 128;
    int32_t Leader = 0;
    int32_t Last = 0;
    bool Open = false;
    int32_t Voice = 0;
};

// Gathers the rows of one onset by staff and level, and writes their final marks only once a later
// start arrives, because chord, last and shared-staff marks depend on rows still to come. Rows
// must therefore come in order of Start.
class OnsetGrouper {
  public:
    explicit OnsetGrouper(const Rows& rows) : rows_(rows) {}

    void Visit(int32_t t, int level) {
        const EventRow& row = rows_.Row(t);
        if (started_ && row.Start > onsetTick_) CloseOnset();
        const int32_t staff = row.Track;
        // Work may grow the vectors and move their contents, so this reference is taken once per
        // visit, and nothing below it calls Work again.
        GroupWork& g = Work(staff, level);
        if (g.Open)
            Join(g, t);
        else
            Open(g, t, staff);
        AddKey(g, row.Type);
        onset_.push_back(t);
    }

    void CloseOnset() {
        // Settling reads the sums and group counts of the whole onset, so it has to finish before
        // they are reset. Only the staffs touched in this onset are reset.
        for (int32_t i : onset_) Settle(i);
        for (int32_t staff : touchedStaffs_) {
            groupCount_[static_cast<size_t>(staff)] = 0;
            for (GroupWork& g : work_[static_cast<size_t>(staff)]) g = GroupWork{};
        }
        touchedStaffs_.clear();
        onset_.clear();
    }

  private:
    GroupWork& Work(int32_t staff, int level) {
        const size_t s = static_cast<size_t>(staff);
        if (s >= work_.size()) {
            work_.resize(s + 1);
            groupCount_.resize(s + 1, 0);
        }
        return work_[s][static_cast<size_t>(level)];
    }

    void Join(GroupWork& g, int32_t t) {
        g.Last = t;
        rows_.Group(t).Leader = g.Leader;
        ChordGroup& leader = rows_.Group(g.Leader);
        ++leader.MemberCount;
        // Members counts from 1 with a filler at index 0, hence one element more than MemberCount:
        // a third note makes it {0, leader, second, third}.
        leader.Members.resize(static_cast<size_t>(leader.MemberCount) + 1, 0);
        leader.Members[static_cast<size_t>(leader.MemberCount)] = t;
    }

    void Open(GroupWork& g, int32_t t, int32_t staff) {
        ChordGroup& own = rows_.Group(t);
        g.Leader = t;
        own.Leader = t;
        own.MemberCount = 1;
        own.Members.assign({0, t});
        int32_t& groups = groupCount_[static_cast<size_t>(staff)];
        if (groups == 0) touchedStaffs_.push_back(staff);
        ++groups;
        // Voices are numbered in the order their groups open on the staff. Quarters met first and
        // a half note met next at the same tick become voices 1 and 2.
        g.Voice = groups;
        g.Open = true;
        onsetTick_ = rows_.Row(t).Start;
        started_ = true;
    }

    static void AddKey(GroupWork& g, int32_t key) {
        g.Sum += key;
        ++g.Count;
        g.HighKey = std::max(g.HighKey, key);
        g.LowKey = std::min(g.LowKey, key);
    }

    void Settle(int32_t i) {
        const int32_t staff = rows_.Row(i).Track;
        const GroupWork& g = Work(staff, rows_.LevelOf(i));
        const int32_t groups = groupCount_[static_cast<size_t>(staff)];
        ChordGroup& cg = rows_.Group(i);
        cg.HighKey = g.HighKey;
        cg.LowKey = g.LowKey;
        cg.IsChord = g.Count > 1 ? 1 : 0;
        cg.IsLeader = i == g.Leader ? 1 : 0;
        cg.IsLast = g.Count > 1 && i == g.Last ? 1 : 0;
        cg.SharedStaff = groups > 1 ? 1 : 0;
        // A group alone on its staff takes its stem from its mean key. Where several share the
        // staff, odd voices go up and even ones down, until the beam and voice passes decide
        // otherwise.
        if (groups == 1)
            cg.StemUp = rows_.StemUpByMean(g.Sum / g.Count, staff);
        else
            cg.StemUp = g.Voice % 2 == 1 ? 1 : 0;
    }

    const Rows& rows_;
    // Per staff, grown up to the highest staff met: most songs have a few, and each table
    // makes a new grouper.
    std::vector<std::array<GroupWork, kLevels + 1>> work_;
    std::vector<int32_t> groupCount_;
    std::vector<int32_t> touchedStaffs_;
    std::vector<int32_t> onset_;
    int32_t onsetTick_ = 0;
    bool started_ = false;
};

void FindChordGroups(const Rows& rows) {
    auto grouper = std::make_unique<OnsetGrouper>(rows);
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        const int level = rows.LevelOf(t);
        if (level != 0) grouper->Visit(t, level);
    }
    // No later row follows the last onset to close it, so it is closed here. Without any grouped
    // notes this does nothing.
    grouper->CloseOnset();
}

// Every row that is not a note, and every group leader.
std::vector<int32_t> GroupHeads(const Rows& rows) {
    std::vector<int32_t> heads;
    for (int32_t n = 1; n <= rows.Count(); ++n)
        if (!rows.Row(n).IsNote() || rows.Group(n).IsLeader == 1) heads.push_back(n);
    return heads;
}

// ---- Beams --------------------------------------------------------------------------------

bool IsMultipleOf(int64_t offset, int64_t unit) {
    // A unit of 0 would divide by zero; then only an offset of 0 counts as a multiple.
    return unit == 0 ? offset == 0 : offset % unit == 0;
}

// Undotted values with beams (a triplet's too); a dotted one stands alone.
bool IsBeamableLength(WrittenDuration d) {
    const NoteValue* value = NoteValueOf(d);
    return value && value->Beams > 0 && value->Dots == 0;
}

// Quarters per beat that a meter denominator sets; 0 leaves the beat as it was.
double BeatUnitOfDenominator(int32_t denominator) {
    switch (denominator) {
    case 1:
    case 2:
    case 4:
        return 1.0;
    case 8:
    case 16:
    case 32:
        return 0.5;
    default:
        return 0;
    }
}

// Collects the beamable leaders of each staff through a bar and links neighbours when the next bar
// row arrives. The beat is read at that moment, so a meter row within the bar governs all of its
// beams.
class BeamFinder {
  public:
    explicit BeamFinder(const Rows& rows) : rows_(rows) {}

    void Visit(int32_t h) {
        const EventRow& row = rows_.Row(h);
        if (row.IsNote()) {
            if (IsCandidate(row, rows_.Length(h))) AddCandidate(row.Track, h);
        } else if (row.Is(kMeterRow)) {
            // A meter row carries its denominator in Duration.
            const double unit = BeatUnitOfDenominator(row.Duration);
            if (unit != 0) beatUnit_ = unit;
        } else if (row.Is(kBarRow)) {
            // The old bar is closed before barStart_ moves on, because its beat lines are measured
            // from its own start.
            CloseBar();
            barStart_ = row.Start;
        }
    }

  private:
    bool IsCandidate(const EventRow& row, WrittenDuration d) const {
        if (!IsBeamableLength(d) || row.Track < 1 || row.Track > kMaxTracks) return false;
        // A note must lie on the grid of its own length, counted from the bar's start: with 240
        // ticks, offsets 0, 240 and 480 qualify, while 120 does not and stays unbeamed.
        return IsMultipleOf(static_cast<int64_t>(row.Start) - barStart_, row.Duration);
    }

    void AddCandidate(int32_t staff, int32_t h) {
        std::vector<int32_t>& list = candidates_[static_cast<size_t>(staff)];
        if (list.empty()) staffsWithCandidates_.push_back(staff);
        list.push_back(h);
    }

    void CloseBar() {
        const int64_t beat = Round(rows_.song.TicksPerQuarter * beatUnit_);
        for (int32_t staff : staffsWithCandidates_) {
            std::vector<int32_t>& list = candidates_[static_cast<size_t>(staff)];
            if (list.size() >= 2)
                for (size_t k = 0; k < list.size(); ++k)
                    LinkCandidate(list[k], k + 1 < list.size() ? list[k + 1] : 0, beat);
            list.clear();
        }
        staffsWithCandidates_.clear();
    }

    // Joins a to the candidate b that follows it without a gap, then cuts at beat lines.
    void LinkCandidate(int32_t a, int32_t b, int64_t beat) {
        const EventRow& rowA = rows_.Row(a);
        BeamLink& la = rows_.Beam(a);
        const int64_t end = static_cast<int64_t>(rowA.Start) + rowA.Duration;
        if (b != 0 && end == rows_.Row(b).Start) {
            BeamLink& lb = rows_.Beam(b);
            la.Beamed = 1;
            la.ToNext = 1;
            la.NextRow = b;
            lb.Beamed = 1;
            lb.FromPrev = 1;
            lb.PrevRow = a;
        }
        // With 480 ticks a beat, eighths at 0, 240, 480 and 720 first link in a row. The second
        // ends at 480 and loses ToNext; the third starts there and loses FromPrev when its own
        // turn comes. Two pairs remain.
        if (IsMultipleOf(end - barStart_, beat)) {
            la.ToNext = 0;
            la.NextRow = 0;
        }
        if (IsMultipleOf(static_cast<int64_t>(rowA.Start) - barStart_, beat)) {
            la.FromPrev = 0;
            la.PrevRow = 0;
        }
        // Tested after both cuts: a note may have been marked Beamed by its predecessor and then
        // lose its links on both sides.
        if (la.ToNext == 0 && la.FromPrev == 0) la.Beamed = 0;
    }

    const Rows& rows_;
    std::array<std::vector<int32_t>, kMaxTracks + 1> candidates_{};
    std::vector<int32_t> staffsWithCandidates_;
    double beatUnit_ = 1.0;
    int64_t barStart_ = 0;
};

void ClearDanglingBeams(const Rows& rows) {
    for (int32_t n = 1; n <= rows.Count(); ++n) {
        BeamLink& link = rows.Beam(n);
        if (link.Beamed == 1 && link.ToNext == 1 && link.NextRow == 0) link.Beamed = 0;
        if (!rows.Row(n).IsNote()) link.Beamed = 0;
    }
}

void FindBeams(const Rows& rows, const std::vector<int32_t>& heads) {
    auto finder = std::make_unique<BeamFinder>(rows);
    for (size_t k = 1; k < heads.size(); ++k) finder->Visit(heads[k]);
    ClearDanglingBeams(rows);
}

// ---- Beam stems ---------------------------------------------------------------------------

// The chord rows of the beam starting at `first`, along NextRow; a link that does not lead
// forward ends the walk.
std::vector<int32_t> BeamChords(const Rows& rows, int32_t first) {
    std::vector<int32_t> chords{first};
    int32_t at = first;
    // Requiring each link to lead to a higher row guarantees an end, even if links formed a
    // circle.
    for (int32_t next = rows.Beam(at).NextRow; next > at && rows.InRange(next);
         next = rows.Beam(at).NextRow) {
        chords.push_back(next);
        at = next;
    }
    return chords;
}

template <typename F> void ForEachMember(const Rows& rows, int32_t chord, F f) {
    const ChordGroup& g = rows.Group(chord);
    // The count is held to what Members really contains; an empty list gives -1 and no calls. Only
    // leaders have a filled list, so pass a leader's row.
    const int32_t count =
        std::min<int64_t>(g.MemberCount, static_cast<int64_t>(g.Members.size()) - 1);
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t member = g.Members[static_cast<size_t>(k)];
        if (rows.InRange(member)) f(member);
    }
}

struct StaffRange {
    int32_t HighKey = 0;
    int32_t LowKey = 128;
};

// Gives all chords of a beam one stem direction, from the mean over every note, so a chord of
// three weighs three times a single note. The mean is taken over keys converted by TrebleKey, but
// HighKey and LowKey keep the keys as they are.
void SetBeamStem(const Rows& rows, int32_t first) {
    const std::vector<int32_t> chords = BeamChords(rows, first);
    int64_t sum = 0;
    int64_t notes = 0;
    std::vector<std::pair<int32_t, StaffRange>> ranges; // a beam keeps to one staff
    auto rangeOf = [&](int32_t staff) -> StaffRange& {
        for (auto& [s, r] : ranges)
            if (s == staff) return r;
        // Adding a staff can move the entries, so a reference returned earlier must not be kept
        // across a call that adds one.
        return ranges.emplace_back(staff, StaffRange{}).second;
    };
    for (int32_t chord : chords)
        ForEachMember(rows, chord, [&](int32_t m) {
            const EventRow& row = rows.Row(m);
            sum += TrebleKey(row.Type, rows.IsBassStaff(row.Track));
            ++notes;
            StaffRange& r = rangeOf(row.Track);
            r.HighKey = std::max(r.HighKey, row.Type);
            r.LowKey = std::min(r.LowKey, row.Type);
        });
    if (notes == 0) return;
    const int64_t mean = sum / notes;
    const uint8_t up = StemUpByMean(mean) ? 1 : 0;
    for (int32_t chord : chords) {
        BeamLink& link = rows.Beam(chord);
        const StaffRange& r = rangeOf(rows.Row(chord).Track);
        link.MeanKey = static_cast<uint8_t>(mean);
        link.StemUp = up;
        link.HighKey = r.HighKey;
        link.LowKey = r.LowKey;
        ForEachMember(rows, chord, [&](int32_t m) { rows.Group(m).StemUp = up; });
    }
}

void SetBeamStems(const Rows& rows) {
    // A beam begins at the chord without a PrevRow; the others are reached from there, so each
    // beam is handled once.
    for (int32_t t = 1; t <= rows.Count(); ++t)
        if (rows.Beam(t).Beamed == 1 && rows.Beam(t).PrevRow == 0) SetBeamStem(rows, t);
}

// ---- Voices -------------------------------------------------------------------------------

struct Voice {
    int64_t MeanKey = 0;
    int32_t Leader = 0;
};

// Collects the chords and shared-staff groups of one onset by staff, then spreads their stems:
// lowest voice down, highest up. It needs finished beams, as it reads Beamed and the beam's
// MeanKey.
class VoiceSettler {
  public:
    explicit VoiceSettler(const Rows& rows) : rows_(rows) {}

    void Visit(int32_t h) {
        const EventRow& row = rows_.Row(h);
        const ChordGroup& g = rows_.Group(h);
        // A single note with the staff to itself keeps the stem it already has.
        if (!row.IsNote() || (g.IsChord == 0 && g.SharedStaff == 0)) return;
        if (row.Start > onsetTick_) SettleAll();
        onsetTick_ = row.Start;
        Record(h);
    }

  private:
    int64_t MeanKeyOf(int32_t leader) const {
        // A beamed chord ranks by the mean of its whole beam, not by its own notes.
        if (rows_.Beam(leader).Beamed == 1) return rows_.Beam(leader).MeanKey;
        int64_t sum = 0;
        ForEachMember(rows_, leader, [&](int32_t m) { sum += rows_.Row(m).Type; });
        const int32_t count = rows_.Group(leader).MemberCount;
        return count > 0 ? sum / count : 0;
    }

    void Record(int32_t h) {
        const int32_t staff = rows_.Row(h).Track;
        if (staff < 1 || staff > kMaxTracks) return;
        std::vector<Voice>& list = voices_[static_cast<size_t>(staff)];
        if (list.empty()) staffsWithVoices_.push_back(staff);
        list.push_back({MeanKeyOf(h), h});
    }

    void SetStems(int32_t leader, uint8_t up) const {
        ForEachMember(rows_, leader, [&](int32_t m) { rows_.Group(m).StemUp = up; });
    }

    void SettleStaff(int32_t staff, std::vector<Voice>& list) const {
        if (list.size() == 1) {
            const Voice& v = list.front();
            // A beam's stems must agree along its length, so a beamed chord is never turned here.
            if (rows_.Beam(v.Leader).Beamed == 0)
                SetStems(v.Leader, rows_.StemUpByMean(v.MeanKey, staff));
            return;
        }
        // With means 60, 67 and 72, the first goes down, the last up, and the middle one keeps its
        // earlier stem. On equal means the stable sort keeps row order, so the later group gets
        // the upward stem.
        std::stable_sort(list.begin(), list.end(),
                         [](const Voice& a, const Voice& b) { return a.MeanKey < b.MeanKey; });
        if (rows_.Beam(list.front().Leader).Beamed == 0) SetStems(list.front().Leader, 0);
        if (rows_.Beam(list.back().Leader).Beamed == 0) SetStems(list.back().Leader, 1);
    }

    void SettleAll() {
        for (int32_t staff : staffsWithVoices_) {
            std::vector<Voice>& list = voices_[static_cast<size_t>(staff)];
            SettleStaff(staff, list);
            list.clear();
        }
        staffsWithVoices_.clear();
    }

    const Rows& rows_;
    std::array<std::vector<Voice>, kMaxTracks + 1> voices_{};
    std::vector<int32_t> staffsWithVoices_;
    int64_t onsetTick_ = 0;
};

void SettleVoices(const Rows& rows, const std::vector<int32_t>& heads) {
    auto settler = std::make_unique<VoiceSettler>(rows);
    for (size_t k = 1; k < heads.size(); ++k) settler->Visit(heads[k]);
}

} // namespace

void BuildChordGroups(const Song& song, RoundedTable& table) {
    // Rows count from 1, so the size covers the unused row 0, the events and one end row behind
    // them. A negative count is treated as none.
    const size_t size = static_cast<size_t>(std::max(song.EventCount, 0)) + 2;
    table.ChordGroups.assign(size, ChordGroup{});
    table.BeamLinks.assign(size, BeamLink{});
    // Grouping follows member and link rows wherever they point, up to the end row.
    WritableRows view(song, table, RowReach::ThroughEndRow);
    const Rows rows{song, view};

    // The order matters: heads are recognised by IsLeader, beams link those heads, beam stems
    // follow the links, and voices come last because they respect the beams.
    FindChordGroups(rows);
    const std::vector<int32_t> heads = GroupHeads(rows);
    FindBeams(rows, heads);
    SetBeamStems(rows);
    SettleVoices(rows, heads);
}

} // namespace korvel
