// The music font in the real renderer: a drawn head sits on its staff line, or between two.
#include "render/FontRegistry.h"
#include "render/PageRenderer.h"
#include "support/Chain.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace korvel {
namespace {

using test::Smf;
using test::Track;

// Page 1 of a song of one whole note, drawn and rendered with the music font.
struct OneNotePage {
    explicit OneNotePage(int key) {
        WorkChain chain;
        const SongSession& s =
            test::RunChain(chain, Smf(480, {Track(), Track().Note(0, 1920, key)}));
        page = s.book.StaffPages.at(1);
        image = RenderPage(page);
    }
    bool Dark(int x, int y) const { return qGray(image.pixel(x, y)) < 128; }
    PageImage page;
    QImage image;
};

TEST(HeadOnLineTest, WholeNoteHeadsSitOnLinesAndInSpaces) {
    const std::string k1 = KORVEL_TEST_DATA "/k1.ttf";
    if (!std::filesystem::exists(k1)) GTEST_SKIP();
    FontRegistry font({k1});
    ASSERT_TRUE(font.Registered());
    struct Case {
        int key;
        bool onLine;
    };
    const Case cases[] = {{64, true}, {67, true}, {71, true}, {65, false}, {69, false}};
    for (const auto& c : cases) {
        OneNotePage p(c.key);
        std::optional<TextOp> head;
        for (const DrawOp& op : p.page.Ops())
            if (op.Kind == DrawOp::Kind::Text && p.page.TextAt(op).Font == "Korvel" &&
                p.page.TextAt(op).Text == "z")
                head = p.page.TextAt(op);
        ASSERT_TRUE(head.has_value()) << c.key;
        // The head's ink, and the staff lines where the staff runs on empty at the right edge.
        int top = -1, bottom = -1;
        std::vector<int> lines;
        for (int y = head->Y; y < head->Y + 70 && y < p.image.height(); ++y) {
            bool ink = false, line = true;
            for (int x = head->X; x < head->X + 20; ++x) ink = ink || p.Dark(x, y);
            for (int x = 700; x < 740; ++x) line = line && p.Dark(x, y);
            if (line) lines.push_back(y);
            if (!ink || line) continue; // the staff lines cross the head's column too
            if (top < 0) top = y;
            bottom = y;
        }
        ASSERT_GE(top, 0) << c.key;
        ASSERT_GE(lines.size(), 5u) << c.key;
        const double centre = (top + bottom) / 2.0;
        double nearest = 1e9;
        for (int y : lines) nearest = std::min(nearest, std::abs(y - centre));
        if (c.onLine)
            EXPECT_LE(nearest, 1.0) << "key " << c.key << " centre " << centre;
        else
            EXPECT_GE(nearest, 2.5) << "key " << c.key << " centre " << centre;
    }
}

} // namespace
} // namespace korvel
