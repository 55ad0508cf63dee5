// korvel-cli's commands, their options and the values those take: the one table that the
// option parser, the usage texts, the man page and the bash completion are made from.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::cli {

// What an option's value is; the completion offers values by it.
enum class ValueKind {
    None,         // a flag
    Stage,        // a name of kStages
    Resolution,   // a name of kResolutions
    ExportFormat, // a page format, or musicxml
    TableFormat,  // csv or jsonl
    NoteNames,    // german or english
    Numbers,      // K,K,...
    Count,        // N
    OutputFile,   // a name to write
    Folder,       // a folder to write into
    InputList,    // a file of names, or - for standard input
};

struct Option {
    std::string_view name; // "--stage"
    ValueKind kind;
    std::string_view value; // the value's name in the usage; empty: the choices
    bool required;
    std::string_view help;
};

struct Command {
    std::string_view name;
    std::string_view operands; // "FILE..."
    std::string_view help;
    std::span<const Option> options;
};

// The stages of dump, in the pipeline's order.
enum class StageId {
    Song,
    Loaded,
    TrackGrid,
    Info,
    Rounded,
    Grid,
    Lists,
    Changes,
    Analysis,
    Groups,
    Layout,
    Draw
};

struct StageEntry {
    StageId id;
    std::string_view name;
    std::string_view help;
};

std::span<const Command> Commands();
std::span<const Option> GlobalOptions(); // --help, --version
std::span<const StageEntry> Stages();
inline constexpr std::string_view kDefaultResolution = "1/16";
// What each exit status of ExitStatus.h means, from 0 on.
inline constexpr std::string_view kExitStatus[] = {
    "done",
    "a page or table cannot be written",
    "wrong options, a page past the end of the song, or two files of a batch that would write "
    "one file",
    "the file cannot be read, or its song, score or pages pass a limit",
    "the file holds no notes",
    "no track is checked",
    "some of several files failed (each is named with its reason)",
};

const Command* FindCommand(std::string_view name);
const StageEntry* FindStage(std::string_view name);
// The song's ResolutionIndex of a grid's name (kResolutions), or -1.
int FindResolution(std::string_view name);
// The option of that name in any command (not --help or --version).
const Option* FindOption(std::string_view name);
// The values an option of this kind takes, when they are a closed list.
std::vector<std::string_view> Choices(ValueKind kind);
bool TakesValue(const Option& option);

// "korvel-cli dump FILE... --stage STAGE [--resolution 1/8|1/16|...] ...", wrapped at
// width with the lines after indented by indent.
std::string Synopsis(const Command& command, size_t width, size_t indent);
// The whole usage, and one command's with its options, as --help prints them.
std::string UsageText();
std::string CommandUsageText(const Command& command);
// An option's value as the usage shows it: its name, or its choices joined by "|".
std::string ValueText(const Option& option);

} // namespace korvel::cli
