/*
 * Tests whether a foreign note points to a new key, along with the smaller key and chord questions
 * around that test. The public functions that read rows build a TonalRows index from the song and
 * table for the one call, then hand over to it or to the matching rule ending in In. A caller that
 * already holds an index can use those rules directly and avoid indexing the whole song again.
 * KeyToneFlags needs only the key tables, and KeyChangeCheckIn uses it too.
 */
#include "analysis/TonalRows.h"

namespace korvel {
namespace tonal {

// Octave plays no part: in key 0 the dominant is 7, so key number 67 matches, and a 7 in any
// octave of the next bar confirms it.
bool DominantFollowsIn(TonalRows& rows, int64_t keyNumber, int32_t bar, int key) {
    const KeyFacts* facts = FactsOf(key);
    if (!facts) return false;
    const int pc = PitchClassOf(keyNumber);
    return pc == facts->Dominant && rows.BarHasPc(int64_t{bar} + 1, pc);
}

bool KeyChangeCheckIn(TonalRows& rows, const KeyChangeQuery& q) {
    // Row and Chord are read below and FactsOf is dereferenced, so both rows and the key are
    // checked first.
    if (!rows.Readable(q.NoteRow) || !rows.Readable(q.ChordRow) || !FactsOf(q.Key)) return false;
    const EventRow& n = rows.Row(q.NoteRow);
    const int64_t key = n.Type;
    const int pc = PitchClassOf(key);

    // The foreign note must belong to the chord before it.
    bool ok = IsUnstackedCode(q.ChordCode) ? false
                                           : ChordTonesHold(rows.Chord(q.ChordRow).ChordTones, pc);

    // It must come back in the next bar, and no semitone neighbour may stand there.
    const int64_t next = int64_t{q.Bar} + 1;
    // Neighbours count by exact key number, not pitch class: a 66 is refused by a 65 or 67 in the
    // next bar, but not by a 77.
    if (rows.BarHasKey(next, key - 1) || rows.BarHasKey(next, key + 1)) ok = false;
    const bool recurs = rows.BarHasKey(next, key) && KeyToneFlags(key, q.Key).OffScale;

    // A raised sixth climbing a whole tone to the raised seventh is melodic minor.
    if (q.RaisedSixth) {
        const KeyFacts& facts = *FactsOf(q.Key);
        // In key 0 the raised sixth is 6 and the raised seventh 8, two semitones up. An 8 on the
        // following beat in the same channel, in any octave, refuses the change.
        const int r7 = facts.RaisedSeventh;
        const BeatPos after = FollowingBeat({q.Bar, q.NoteBeat}, q.Meter);
        if (KeyToneFlags(r7, q.Key).OffScale && PitchClassOf(int64_t{r7} - pc) == 2 &&
            rows.PcAtBeat(after, q.Meter, n.Kind, r7))
            ok = false;
    }
    return ok && recurs;
}

} // namespace tonal

using namespace tonal;

KeyTones KeyToneFlags(int64_t keyNumber, int key) {
    const KeyFacts* facts = FactsOf(key);
    if (!facts) return {};
    const int pc = PitchClassOf(keyNumber);
    const auto& off = facts->OffScale;
    return {std::find(off.begin(), off.end(), pc) != off.end(), pc == facts->RaisedSeventh,
            pc == facts->RaisedSixth};
}

ModeWeights ChordWeights(const Song& song, const RoundedTable& table, int key, int32_t first,
                         int32_t last) {
    return TonalRows(song, table).Weights(key, first, last);
}

bool DominantFollows(const Song& song, const RoundedTable& table, int64_t keyNumber, int32_t bar,
                     int key) {
    TonalRows rows(song, table);
    return DominantFollowsIn(rows, keyNumber, bar, key);
}

bool KeyChangeCheck(const Song& song, const RoundedTable& table, const KeyChangeQuery& query) {
    TonalRows rows(song, table);
    return KeyChangeCheckIn(rows, query);
}

} // namespace korvel
