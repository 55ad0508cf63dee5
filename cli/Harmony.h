// korvel-cli harmony: the harmony table of many files, streamed in their order as each
// finishes, each file analysed in a process of its own, a few at a time.
#pragma once

#include "exchange/HarmonyTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel::cli {

struct HarmonyRun {
    std::vector<std::string> Files;
    std::string FilesFrom; // a list of names, "-" for standard input; empty for none
    HarmonyFormat Format = HarmonyFormat::Csv;
    bool Summary = false;
    bool CsvPlain = false; // texts as they are, without the spreadsheet guard
    NoteNaming Naming = NoteNaming::German;
    std::string Out;    // one table for every file; standard output when empty
    std::string OutDir; // or a table per file, DIR/NAME.harmony.csv, ...
    int Jobs = 0;       // 0: one per core
    uint8_t ResolutionIndex = 1;
    std::optional<std::vector<int>> Tracks;
};

// The exit status as for dump: a single file's own, or kSomeFilesFailed when some of several
// failed.
int RunHarmony(const HarmonyRun& run);

} // namespace korvel::cli
