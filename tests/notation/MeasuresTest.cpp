// The measures of the score read straight from the pass, on songs of a few notes in 4/4 at
// 96 ticks a quarter, rounded to 1/16.
#include "notation/Measures.h"

#include "notation/NoteValues.h"
#include "support/Chain.h"
#include "support/SmfBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

using test::Track;

const WrittenDuration kSixteenth = LengthOfType(NoteType::Sixteenth);

// The measures of staff 1 of a song of one track after a 4/4 head.
struct Score {
    WorkChain chain;
    MeasureIndex index;
    std::vector<StaffMeasure> measures;

    explicit Score(const Track& notes) {
        Track head;
        head.TimeSignature(0, 4, 2).Tempo(0, 500000);
        const SongSession& c =
            test::RunChain(chain, test::Smf(96, {head, notes}), test::RoundedAt());
        const TableRows rows(c.song, c.table);
        index = IndexMeasures(rows);
        StaffCarry carry;
        carry.Staff = 1;
        for (size_t b = 0; b < index.Measures.size(); ++b)
            measures.push_back(VoicesOfMeasure(rows, index, b, carry));
    }
};

// "pos+length: key key ..." in sixteenths, ties as "~" before (tied from) and after (tied on).
std::vector<std::string> Voice(const Score& s, size_t measure, size_t voice) {
    std::vector<std::string> out;
    for (const WrittenNote& e : s.measures.at(measure).Voices.at(voice)) {
        std::string text =
            std::to_string(e.Pos / kSixteenth) + "+" + std::to_string(e.Length / kSixteenth) + ":";
        if (e.Rest) text += " rest";
        for (const WrittenPiece& p : e.Pieces)
            if (p.Note)
                text += std::string(" ") + (p.TieStop() ? "~" : "") +
                        std::to_string(s.chain.Current().table.RoundedEvents[size_t(p.Row)].Type) +
                        (p.TieStart() ? "~" : "");
        out.push_back(text);
    }
    return out;
}

TEST(Measures, ANoteOverTheBarLineIsCutThereAndTiedInNoteValues) {
    Track notes;
    notes.Note(0, 312, 60).Note(312, 192, 64); // the half note starts a sixteenth into beat 4
    const Score s(notes);
    ASSERT_GE(s.measures.size(), 2u);
    EXPECT_EQ(s.index.Division, kSixteenth);
    EXPECT_EQ(s.index.Measures[1].Start, kWholeNote);
    // 13 sixteenths, which rounding writes as a half, a quarter and a sixteenth; then the half
    // note: 3 sixteenths in bar 1, and 5 in bar 2, which no one value shows.
    EXPECT_EQ(Voice(s, 0, 0),
              (std::vector<std::string>{"0+8: 60~", "8+4: ~60~", "12+1: ~60", "13+3: 64~"}));
    // The rest rows after it are rounding's (an eighth, a quarter, a sixteenth), written
    // anew by the beat: each rest starts on a multiple of its length.
    EXPECT_EQ(Voice(s, 1, 0), (std::vector<std::string>{"0+4: ~64~", "4+1: ~64", "5+1: rest",
                                                        "6+2: rest", "8+8: rest"}));
}

TEST(Measures, AChordSharesAnEventAnotherLengthTakesAVoice) {
    Track notes;
    notes.Note(0, 96, 60).Note(0, 96, 64).Note(0, 192, 67).Note(96, 96, 62);
    const Score s(notes);
    EXPECT_EQ(Voice(s, 0, 0), (std::vector<std::string>{"0+4: 60 64", "4+4: 62", "8+8: rest"}));
    EXPECT_EQ(Voice(s, 0, 1), (std::vector<std::string>{"0+8: 67"}));
    EXPECT_TRUE(s.measures[0].Voices[2].empty());
}

TEST(Measures, BeamMarksLevelByLevel) {
    Track notes;
    notes.Note(0, 48, 60).Note(48, 24, 62).Note(72, 24, 64).Note(96, 96, 65);
    const Score s(notes);
    const std::vector<WrittenNote>& voice = s.measures.at(0).Voices[0];
    ASSERT_GE(voice.size(), 4u);
    using enum BeamMark;
    EXPECT_EQ(voice[0].Beams, (std::vector<BeamMark>{Begin}));
    EXPECT_EQ(voice[1].Beams, (std::vector<BeamMark>{Continue, Begin}));
    EXPECT_EQ(voice[2].Beams, (std::vector<BeamMark>{End, End}));
    EXPECT_TRUE(voice[3].Beams.empty()); // a quarter
}

} // namespace
} // namespace korvel
