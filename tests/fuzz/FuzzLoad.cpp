// libFuzzer target: arbitrary bytes as a MIDI file, read, loaded, rounded at a resolution and
// with a track choice taken from the input, analysed, laid out, drawn, written as a score, and
// now and then rendered through the page renderer and written as PDF and SVG.
//
// A file that cannot be read must end in MidiReadError and nothing else; a file that loads
// must give a table the later passes can trust.
#include "chain/WorkChain.h"
#include "exchange/HarmonyTable.h"
#include "exchange/MusicXml.h"
#include "midi/MidiFile.h"
#include "pdf/PdfDocument.h"
#include "pdf/SvgPages.h"
#include "render/PageFiles.h"
#include "render/PageRenderer.h"
#include "rounding/RoundRows.h"
#include "rounding/RoundingRule.h"
#include "song/SongLimits.h"
#include "util/Progress.h"
#include "util/TerminalText.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

void Check(bool holds) {
    if (!holds) __builtin_trap();
}

void CheckRows(const korvel::Song& song) {
    Check(song.LoadedRowCount >= 1 &&
          static_cast<size_t>(song.LoadedRowCount) <= song.LoadedEvents.size());
    int32_t previousStart = 0;
    for (int32_t u = 1; u < song.LoadedRowCount; ++u) {
        const korvel::EventRow& row = song.LoadedEvents[static_cast<size_t>(u)];
        Check(row.Start >= previousStart);
        previousStart = row.Start;
        if (!row.IsNote()) continue;
        Check(row.Track >= 1 && row.Track <= song.ListedCount);
        Check(row.Duration > 0);
    }
}

// What the user would choose, from a hash of the whole input: the resolution, the tracks
// ticked (all, or bit k-1 for listed track k), and whether a page is rendered (1 in 16).
// Not from the input's last bytes: a file that reads ends in an end-of-track event, so
// nearly every input would choose the same. The hash is libstdc++'s, not instrumented, so
// it costs the fuzzer no coverage work.
struct Choice {
    uint8_t resolution = 1;
    uint8_t tracks = 0; // 0: all
    bool render = false;
};

Choice ChoiceOf(const uint8_t* data, size_t size) {
    const uint64_t h = std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size});
    Choice c;
    c.resolution = static_cast<uint8_t>(h % korvel::kResolutions.size());
    c.render = ((h >> 8) & 0xF) == 0xF;
    if ((h >> 12) & 3) c.tracks = static_cast<uint8_t>(h >> 16); // a quarter take them all
    return c;
}

std::vector<bool> Ticked(const Choice& c, size_t items) {
    std::vector<bool> checked(items, c.tracks == 0);
    for (size_t k = 0; k < items && k < 8; ++k)
        if (c.tracks & (1u << k)) checked[k] = true;
    return checked;
}

// The renderer needs a Qt application; offscreen, made once for the process. The same page
// also goes through the direct PDF writer, with the real fonts.
void RenderFirstPage(const korvel::StaffBook& book) {
    static int argc = 1;
    static char arg0[] = "fuzz-load";
    static char* argv[] = {arg0, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    if (book.StaffPages.size() < 2) return;
    (void)korvel::RenderPage(book.StaffPages[1]);
    static const korvel::pdf::PageFonts fonts{KORVEL_DATA_DIR "/k1.ttf",
                                              korvel::pdf::FindTextFont()};
    (void)korvel::pdf::PdfOfPages({&book.StaffPages[1]}, fonts);
    (void)korvel::pdf::SvgOfPage(book.StaffPages[1], fonts);
    (void)korvel::ShapedPageSvg(book.StaffPages[1]);
}

// The harmony tables of the song in every form, the input's first bytes as a file's name.
void WriteHarmony(const korvel::SongSession& s, std::string_view name) {
    using korvel::HarmonyFormat;
    const korvel::HarmonyTable table = korvel::HarmonyOf(s.reader, s.song, s.table);
    for (const HarmonyFormat format : {HarmonyFormat::Csv, HarmonyFormat::JsonLines})
        for (const bool terminal : {false, true}) {
            const korvel::HarmonyWriter beats(format, false, {!terminal, terminal});
            (void)beats.Beats(name, table);
            (void)beats.Failure(name, name);
            const auto naming = terminal ? korvel::NoteNaming::English : korvel::NoteNaming::German;
            (void)korvel::HarmonyWriter(format, true, {terminal, terminal}, naming)
                .Summary(name, korvel::SummaryOf(table));
        }
    (void)korvel::Escape(name, true);
    (void)korvel::EnglishName(name);
}

// Far below real music, so that no input costs more than a moment and the fuzzer searches:
// room for the seeds, real files cut to their first few bars (tests/fuzz/small-seeds.py),
// and for what a mutation makes of them. An input that asks for more is refused early.
korvel::SongLimits FuzzLimits() {
    korvel::SongLimits limits;
    limits.MaxBars = 64;
    limits.MaxLoadedRows = 1'500;
    limits.MaxNotePieces = 1'000;
    limits.MaxStaffBars = 256;
    limits.MaxRoundedRows = 1'500;
    limits.MaxWholePieces = 500;
    return limits;
}

} // namespace

// What fontconfig allocates when Qt first loads its font database is reported as leaked at
// exit, the application made once above never being torn down. Korvel's own leaks are still
// reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korvel::WorkChain chain(FuzzLimits()); // loading carries them over into the new song
    korvel::NoProgress progress;
    try {
        chain.Open("fuzz.mid", {data, size}, progress);
    } catch (const korvel::MidiReadError&) {
        return 0;
    }
    const korvel::SongSession& s = chain.Pending();
    if (s.song.EmptySong) return 0;
    CheckRows(s.song);
    const Choice choice = ChoiceOf(data, size);
    if (!chain.ChooseTracks(Ticked(choice, s.views.TrackItems.size()))) return 0;
    chain.ChooseResolution(choice.resolution);
    try {
        chain.RoundAndDraw({}, progress);
        if (choice.render) RenderFirstPage(s.book);
        // The score of every song that rounds, as the writers see it, into memory.
        std::ostringstream score;
        korvel::WriteMusicXml(s.song, s.table, {}, "fuzz", score);
        WriteHarmony(s, {reinterpret_cast<const char*>(data), std::min<size_t>(size, 64)});
    } catch (const korvel::SongTooLarge&) {
    }
    return 0;
}
