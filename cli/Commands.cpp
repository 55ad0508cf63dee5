/*
 * Keeps constant tables of commands, options and stages, and answers lookups and builds help text
 * from them. A command row points at its option array, so a change to a row shows up in the
 * searches and the usage alike. For the usage, an option becomes a token with its value or its
 * choices, Synopsis packs the tokens into lines, and Wrap breaks running text under a column.
 * Nothing here changes after compilation, so the pointers and spans handed out stay valid for the
 * whole run and the calls may come in any order.
 */
#include "cli/Commands.h"

#include "cli/ExitStatus.h"
#include "pdf/PageFormats.h"
#include "rounding/RoundingRule.h"

#include <array>

namespace korvel::cli {

namespace {

using K = ValueKind;

// Shared by dump, export and harmony, so one edit reaches all three. The empty value makes the
// usage list the grid names. The default in the help is plain text, so it has to be kept equal to
// kDefaultResolution by hand.
constexpr Option kResolutionOption{"--resolution", K::Resolution, "", false,
                                   "the grid the notes are rounded to (default 1/16)"};
constexpr Option kTracksOption{"--tracks", K::Numbers, "K,K,...", false,
                               "the tracks to analyse, by their number in the track list "
                               "(default: those the track list checks at start)"};
constexpr Option kNoAnalysisRow{"--no-analysis-row", K::None, "", false,
                                "draw the staff pages without the analysis lines"};
constexpr Option kJobsOption{"--jobs", K::Count, "N", false,
                             "files at a time, each in a process of its own (default: the CPUs "
                             "the process may run on)"};

// The order here is the order in the usage. The array size must match the entries: a size too
// large still compiles and leaves a blank option, which the synopsis would print as "[]".
constexpr std::array<Option, 6> kDumpOptions{{
    {"--stage", K::Stage, "STAGE", true, "the table to print (see the stages)"},
    kResolutionOption,
    kTracksOption,
    kNoAnalysisRow,
    {"--out-dir", K::Folder, "DIR", false,
     "write each file's table as DIR/NAME.STAGE.tsv, as several files must"},
    kJobsOption,
}};

constexpr std::array<Option, 8> kExportOptions{{
    {"--out", K::OutputFile, "NAME", false,
     "the pages as NAME1.png, NAME2.png, ... or NAME.pdf, the score as NAME.musicxml (one "
     "file)"},
    {"--format", K::ExportFormat, "", true,
     "staff pages as pictures (a file for each page) or one PDF, or the MusicXML score"},
    {"--pages", K::Numbers, "P,P,...", false, "only these pages (default: every page)"},
    kResolutionOption,
    kTracksOption,
    kNoAnalysisRow,
    {"--out-dir", K::Folder, "DIR", false,
     "write each file's outputs into DIR after its name, as several files must"},
    kJobsOption,
}};

// --no-analysis-row has an entry of its own instead of kNoAnalysisRow, because its help differs:
// here the flag is accepted without effect on the rows.
constexpr std::array<Option, 11> kHarmonyOptions{{
    {"--files-from", K::InputList, "LIST", false,
     "more names from LIST (- for standard input), separated by NUL bytes or newlines"},
    {"--format", K::TableFormat, "", false, "the table as CSV (the default) or JSON Lines"},
    {"--summary", K::None, "", false, "one row for each file instead of one for each beat"},
    {"--csv-plain", K::None, "", false,
     "CSV fields as they are, without the ' that keeps a spreadsheet from running them"},
    {"--names", K::NoteNames, "", false, "note and key names in German (the default) or English"},
    {"--out", K::OutputFile, "FILE", false, "write the table to FILE (default: standard output)"},
    {"--out-dir", K::Folder, "DIR", false,
     "write a table for each file, DIR/NAME.harmony.csv (.jsonl, NAME.summary.csv)"},
    kJobsOption,
    kResolutionOption,
    kTracksOption,
    {"--no-analysis-row", K::None, "", false, "taken as dump takes it; changes no row"},
}};

// Each row's last member views one of the arrays above, which therefore have to be declared first;
// tracks has an empty one. UsageText prints the commands in this order, and FindOption searches
// them in it.
constexpr std::array<Command, 4> kCommands{{
    {"tracks", "FILE", "Prints the track list: k, checked, item text.", {}},
    {"dump", "FILE...",
     "Prints one stage of the pipeline as a table, tab-separated: one header line and one "
     "line per row.",
     kDumpOptions},
    {"export", "FILE...",
     "Writes the staff pages (PNG, JPEG, BMP, SVG: a file for each page; PDF: one file) or the "
     "MusicXML score.",
     kExportOptions},
    {"harmony", "FILE...",
     "Writes the chord, key, mode, function and notes of every analysed beat of every file, "
     "in their order, as one CSV or JSON Lines table.",
     kHarmonyOptions},
}};

constexpr std::array<Option, 2> kGlobalOptions{{
    {"--help", K::None, "", false, "print the usage (after a command, that command's) and end"},
    {"--version", K::None, "", false, "print the version and end"},
}};

// Each entry carries its own id, so a lookup by name does not depend on the position. The order is
// what the usage and Choices show.
constexpr std::array<StageEntry, 12> kStages{{
    {StageId::Song, "song", "the song model, one value per line"},
    {StageId::Loaded, "loaded", "the loaded event table"},
    {StageId::TrackGrid, "trackgrid", "the main window's track grid"},
    {StageId::Info, "info", "title, copyright and comment lines"},
    {StageId::Rounded, "rounded", "the rounded event table of the chosen tracks"},
    {StageId::Grid, "grid", "the main window's event grid"},
    {StageId::Lists, "lists", "the tempo, meter and key change rows and boxes"},
    {StageId::Changes, "changes", "what the three change-list windows show"},
    {StageId::Analysis, "analysis", "chords, keys, functions and spelled notes per row"},
    {StageId::Groups, "groups", "chord groups, beams and stems per row"},
    {StageId::Layout, "layout", "where every page starts and every bar stands"},
    {StageId::Draw, "draw", "every drawing operation of every staff page"},
}};

// The score is not among pdf::kPageFormats, so Choices appends this name after the page formats.
constexpr std::string_view kScoreFormat = "musicxml";

// kExitStatus says what each status of ExitStatus.h means, in its order.
static_assert(std::size(kExitStatus) == kSomeFilesFailed + 1);

std::string Join(const std::vector<std::string_view>& parts, std::string_view between) {
    std::string text;
    for (std::string_view part : parts) {
        // Tests the text so far instead of a position, so no separator comes first: "csv" and
        // "jsonl" with "|" give "csv|jsonl".
        if (!text.empty()) text += between;
        text += part;
    }
    return text;
}

std::string OptionToken(const Option& option) {
    std::string token(option.name);
    if (TakesValue(option)) token += " " + ValueText(option);
    // Brackets mark what may be left out: "--stage STAGE" stands bare, "[--jobs N]" does not.
    return option.required ? token : "[" + token + "]";
}

// The synopses do not read this; UsageText and CommandUsageText pass them 92 themselves, so a new
// width must be changed there too.
constexpr size_t kWidth = 92;

// text from column start on, its words wrapped at kWidth onto lines indented by indent.
std::string Wrap(std::string_view text, size_t start, size_t indent) {
    std::string wrapped;
    size_t line = start;
    bool first = true;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        // The 1 is the space before the word. At column 88 a word of three letters still fits (88
        // + 1 + 3 = 92), while one of four moves down. The first word never breaks, since the
        // caller has already placed the cursor at start, and a word wider than the line is left
        // whole.
        if (!first && line + 1 + word.size() > kWidth) {
            wrapped += "\n" + std::string(indent, ' ');
            line = indent;
        } else if (!first) {
            wrapped += ' ';
            ++line;
        }
        wrapped += word;
        line += word.size();
        first = false;
        text = end == std::string_view::npos ? "" : text.substr(end + 1);
    }
    // The newline is added even for empty text, so callers append none of their own.
    return wrapped + "\n";
}

// "  --stage STAGE    the table to print", the help wrapped under its column.
std::string OptionLines(const Option& option) {
    std::string head = "  " + std::string(option.name);
    if (TakesValue(option)) head += " " + ValueText(option);
    constexpr size_t kColumn = 30;
    // Keeps at least two spaces before the help: a head of 28 characters stays on the line with
    // two, one of 29 puts the help on the next line. "  --stage STAGE" has 15 and gets 15 spaces.
    if (head.size() + 2 > kColumn)
        head += "\n" + std::string(kColumn, ' ');
    else
        head += std::string(kColumn - head.size(), ' ');
    // Both branches leave the cursor at column 30, so the wrapping starts and indents there in
    // either case.
    return head + Wrap(option.help, kColumn, kColumn);
}

// Pads names to 12 columns, "trackgrid" with three spaces. A stage name must stay shorter than
// that: the subtraction is unsigned and would wrap round to a huge count past 12.
std::string StageLines() {
    std::string text = "stages:\n";
    for (const StageEntry& stage : kStages)
        text += "  " + std::string(stage.name) + std::string(12 - stage.name.size(), ' ') +
                std::string(stage.help) + "\n";
    return text;
}

// The number printed is the index in kExitStatus, so its texts must follow the order of the Exit
// values. The 13 is the length of "exit status: ", which lines up the following lines under the
// first text.
std::string ExitLines() {
    std::string text;
    for (size_t status = 0; status < std::size(kExitStatus); ++status)
        text += (status == 0 ? "" : "; ") + std::to_string(status) + " " +
                std::string(kExitStatus[status]);
    return "exit status: " + Wrap(text, 13, 13);
}

} // namespace

std::span<const Command> Commands() {
    return kCommands;
}
std::span<const Option> GlobalOptions() {
    return kGlobalOptions;
}
std::span<const StageEntry> Stages() {
    return kStages;
}

const Command* FindCommand(std::string_view name) {
    for (const Command& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

const StageEntry* FindStage(std::string_view name) {
    for (const StageEntry& stage : kStages)
        if (stage.name == name) return &stage;
    return nullptr;
}

// The position in kResolutions is the result, and the name must match exactly; callers have to
// check for -1 before using it as an index.
int FindResolution(std::string_view name) {
    for (size_t i = 0; i < kResolutions.size(); ++i)
        if (kResolutions[i].Name == name) return int(i);
    return -1;
}

// For a name that several commands share, the first command's entry is returned: "--format" gives
// export's, of kind ExportFormat, and not harmony's, of kind TableFormat.
const Option* FindOption(std::string_view name) {
    for (const Command& command : kCommands)
        for (const Option& option : command.options)
            if (option.name == name) return &option;
    return nullptr;
}

std::vector<std::string_view> Choices(ValueKind kind) {
    std::vector<std::string_view> choices;
    switch (kind) {
    case K::Stage:
        for (const StageEntry& stage : kStages) choices.push_back(stage.name);
        break;
    case K::Resolution:
        for (const GridResolution& resolution : kResolutions) choices.push_back(resolution.Name);
        break;
    case K::ExportFormat:
        for (const pdf::PageFormat& format : pdf::kPageFormats) choices.push_back(format.name);
        choices.push_back(kScoreFormat);
        break;
    case K::TableFormat:
        choices = {"csv", "jsonl"};
        break;
    case K::NoteNames:
        choices = {"german", "english"};
        break;
    // Flags and open values such as numbers or file names give an empty list. A new kind with
    // fixed values needs a case above, or its usage shows no choices.
    default:
        break;
    }
    return choices;
}

bool TakesValue(const Option& option) {
    return option.kind != K::None;
}

// An open kind must therefore name its value in the table, since Choices has nothing to put in its
// place.
std::string ValueText(const Option& option) {
    return option.value.empty() ? Join(Choices(option.kind), "|") : std::string(option.value);
}

std::string Synopsis(const Command& command, size_t width, size_t indent) {
    std::string text = "korvel-cli " + std::string(command.name);
    if (!command.operands.empty()) text += " " + std::string(command.operands);
    // Counts the indent as already used, because the caller prints a prefix of that width before
    // the text. For dump, 23 characters plus 7 start the count at 30.
    size_t line = text.size() + indent;
    for (const Option& option : command.options) {
        const std::string token = OptionToken(option);
        // An option moves down together with its value, never split between them. The 11 is the
        // length of "korvel-cli ", so with an indent of 7 the next line starts at column 18.
        if (line + 1 + token.size() > width) {
            text += "\n" + std::string(indent + 11, ' ') + token; // under the command
            line = indent + 11 + token.size();
        } else {
            text += " " + token;
            line += 1 + token.size();
        }
    }
    return text;
}

std::string UsageText() {
    // Both prefixes in the loop below have this width, so the line count in Synopsis holds for the
    // first command and the later ones.
    constexpr size_t kIndent = 7; // "usage: "
    std::string text;
    for (const Command& command : kCommands)
        text += std::string(text.empty() ? "usage: " : "       ") + Synopsis(command, 92, kIndent) +
                "\n";
    text += "       korvel-cli --help | --version | COMMAND --help\n\n";
    // The 8 is the length of "stages: ", for the same alignment as in ExitLines.
    text += "stages: " + Wrap(Join(Choices(K::Stage), ", "), 8, 8);
    // These lines are broken by hand and do not pass through Wrap, so an edit has to keep them
    // within the width itself.
    text += "several files: dump and export write each file's outputs into --out-dir DIR after\n"
            "             its own name (a dump DIR/NAME.STAGE.tsv), N at a time\n";
    text += "harmony:     names from LIST (\"-\": standard input) end at NUL bytes or newlines; "
            "a\n             file that fails is named on stderr and in the status column\n";
    return text + ExitLines();
}

std::string CommandUsageText(const Command& command) {
    std::string text = "usage: " + Synopsis(command, 92, 7) + "\n\n";
    text += Wrap(command.help, 0, 0);
    // A command without options, such as tracks, skips this blank line; otherwise two would stand
    // before the exit status.
    if (!command.options.empty()) text += "\n";
    for (const Option& option : command.options) text += OptionLines(option);
    // Tied to the command's name in kCommands: renaming dump there without changing this would
    // drop the stage list from its help.
    if (command.name == "dump") text += "\n" + StageLines();
    return text + "\n" + ExitLines();
}

} // namespace korvel::cli
