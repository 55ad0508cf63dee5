// How much a song may make of itself. A hostile file can ask for rows that hold nothing
// (bars of silence, a rest on every staff in every bar, a note cut at every bar line);
// each such quantity is bounded far above real music, which has a few thousand bars.
#pragma once

#include <cstdint>
#include <string>

namespace korvel {

struct SongLimits {
    int64_t MaxBars = 50'000;           // bars of the song
    int64_t MaxLoadedRows = 2'000'000;  // rows of the loaded table
    int64_t MaxNotePieces = 250'000;    // continuations of notes held over a bar line
    int64_t MaxStaffBars = 200'000;     // bars times chosen staves: a rest at least in each
    int64_t MaxRoundedRows = 1'000'000; // rows of the rounded table
    int64_t MaxWholePieces = 100'000;   // whole notes and rests a longer length adds when split
    int64_t MaxBeats = 500'000;         // beats of all bars, each of which the analyses read
    // Rests of a MusicXML score: this many, and so many more for each of its notes. Real
    // music has fewer rests than notes; silent bars asked for by a delta time do not.
    int64_t MaxScoreRests = 20'000;
    int64_t MaxScoreRestsPerNote = 16;
    // System exclusive events listed among the file's comments: a line each is more than
    // anyone reads, and a file of 60 MB holds 15 million of them.
    int64_t MaxSysExLines = 1'000;
    // Pages one export or save writes at once, a file each or a PDF: the largest real score
    // has 46, a generated song of a million notes 2,084, and a file of 64 KB asks for 13,944
    // (336 MB of pictures). A choice of pages writes more of a long song, a part at a time.
    int64_t MaxPagesWritten = 5'000;
    // Characters of one line of the file's texts (title, copyright, comments): a text event
    // can hold 60 MB, which no one reads and a window would lay out at 40 bytes a character.
    int64_t MaxInfoLineCharacters = 2'000;
};

// 2500000 -> "2,500,000"
inline std::string WithThousands(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

// "the song has 2,500,000 bars; at most 50,000 can be shown"
inline std::string LimitMessage(const std::string& has, const char* what, int64_t most) {
    return "the song has " + has + " " + what + "; at most " + WithThousands(most) +
           " can be shown";
}

// The line after those listed: "sysEx: 2,500 more, not listed (at most 1,000 are)"
inline std::string NotListedLine(const char* what, int64_t more, int64_t most) {
    return std::string(what) + ": " + WithThousands(more) + " more, not listed (at most " +
           WithThousands(most) + " are)";
}

// For a count stopped once past the limit: "the song has more than 50,000 bars; at most
// 50,000 can be shown"
inline std::string PastLimitMessage(const char* what, int64_t most) {
    return LimitMessage("more than " + WithThousands(most), what, most);
}

} // namespace korvel
