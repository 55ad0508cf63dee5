// Tables with records pointing anywhere still lay out and draw within their arrays, and
// their scores are well-formed.
#include "exchange/MusicXml.h"
#include "staff/StaffFixture.h"
#include "support/XmlLint.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <random>
#include <sstream>

namespace korvel {
namespace {

TEST(StaffRobustness, StrayValuesInEveryRecord) {
    // A fixed seed makes a failing round come back on the next run with the same standard library.
    std::mt19937 random(7);
    auto any = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(random);
    };
    auto wild = [&]() {
        const int32_t picks[] = {0, 1, -1, 2, 127, 255, 5000000, INT32_MAX, INT32_MIN};
        // About one value in four is an extreme or special one. The rest fall between -3 and 400,
        // close to the real row numbers of a table of up to 300 rows, so many indexes are just
        // inside or just outside it.
        return any(0, 3) == 0 ? picks[any(0, 8)] : any(-3, 400);
    };
    for (int round = 0; round < 60; ++round) {
        test::StaffSong s(any(0, 23), any(0, 3) == 0 ? 1 : 480);
        s.options.CheckBoxAnalysis = any(0, 1) == 1;
        s.options.SpinEditA = any(-50, 50);
        const int rows = any(0, 300);
        for (int i = 0; i < rows; ++i) {
            // kOtherRow is listed twice, so about a third of the rows are of that kind and take
            // their type from the short list below instead of a wild one.
            const int32_t kinds[] = {kOtherRow, kOtherRow, 1, 16, 0, 17};
            const int32_t types[] = {0, 1, 81, 88, 89, 5};
            const int32_t kind = kinds[any(0, 5)];
            const int32_t n =
                s.Add({kind, wild(), wild(), wild(), wild(),
                       kind == kOtherRow ? types[any(0, 5)] : wild(), uint8_t(any(0, 2))});
            s.table.TiePiece[size_t(n)] = uint8_t(any(0, 1));
            // Add has already filled in consistent records for notes. From here on they are
            // overwritten, so spelling, chord and beam data no longer agree with the row.
            AXRE& a = s.Spelled(n);
            a.StaffStep = uint8_t(any(0, 255));
            a.StaffOctave = uint8_t(any(0, 255));
            a.Accidental = Accidental(any(0, 255));
            a.NaturalCount = uint8_t(any(0, 3));
            a.IsNote = uint8_t(any(0, 1));
            a.AAOut.ChordLabel = any(0, 1) ? "X" : "";
            // Unlike the fields around it, the chord code stays between kFifthOnly and kComplex.
            a.AAOut.ChordCode = uint8_t(any(kFifthOnly, kComplex));
            ChordGroup& g = s.Group(n);
            g = {uint8_t(any(0, 1)),
                 uint8_t(any(0, 1)),
                 0,
                 0,
                 uint8_t(any(0, 1)),
                 wild(),
                 wild(),
                 wild()};
            BeamLink& b = s.Beam(n);
            b = {0, uint8_t(any(0, 1)), wild(), wild(), 0, 0, wild(), wild(), uint8_t(any(0, 1))};
        }
        // Print also closes the table and sets EventCount, so it has to run before the checks and
        // the score below.
        const StaffBook book = s.Print();
        EXPECT_EQ(book.StaffPages.size(), size_t(book.PageCount) + 1);
        EXPECT_EQ(book.PageStartRow.back(), s.song.EventCount + 1);
        std::ostringstream score;
        // The title mixes a control character, two markup characters and a byte that is not valid
        // UTF-8, none of which may reach the XML as they are.
        WriteMusicXml(s.song, s.table, s.options, "\x01<&\xff", score);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(score.str().c_str())) << round;
        // Only a definite false fails. An empty result, which gives no verdict, passes.
        EXPECT_NE(test::XmlLintWellFormed(score.str()), std::optional<bool>(false)) << round;
    }
}

} // namespace
} // namespace korvel
