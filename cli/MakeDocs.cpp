// korvel-cli-docs: the man page's generated sections and the bash completion, made at build
// time from korvel-cli's table of commands, so that neither can drift from the parser.
//   korvel-cli-docs man TEMPLATE OUT    fills %SYNOPSIS% %COMMANDS% %STAGES% %FORMATS% %EXIT%
//   korvel-cli-docs completion OUT
//   korvel-cli-docs options             each command, then "COMMAND OPTION CHOICE..." a line
//                                       ("-" for every command's), for the tests
#include "cli/Commands.h"
#include "pdf/PageFormats.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace korvel::cli;

// Text as roff prints it: hyphens as minus signs (options are typed), backslashes kept.
std::string Roff(std::string_view text) {
    // Works byte by byte, so "--out" comes back as "\-\-out" and a lone backslash as "\e"; UTF-8
    // text passes through as it is. Every text that reaches the page from the tables has to come
    // through here, while requests such as ".TP" are added around it unescaped.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line starting with a dot or a quote would be a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    // The guard "\&" prints nothing and has no width, so it does no harm when the text lands in
    // the middle of a line.
    return out;
}

std::string Bold(std::string_view text) {
    // Ends by going back to roman, not to the font before, so Bold and Italic cannot be nested in
    // each other.
    return "\\fB" + Roff(text) + "\\fR";
}
std::string Italic(std::string_view text) {
    return "\\fI" + Roff(text) + "\\fR";
}

std::string OptionRoff(const Option& option) {
    // An option's own name for its value is set in italics as a placeholder; without one,
    // ValueText supplies the words, in plain type. The caller adds the brackets of an optional
    // one.
    std::string text = Bold(option.name);
    if (TakesValue(option))
        text += " " + (option.value.empty() ? Roff(ValueText(option)) : Italic(option.value));
    return text;
}

std::string SynopsisRoff() {
    std::string text;
    for (const Command& command : Commands()) {
        text += Bold("korvel-cli " + std::string(command.name)) + " " + Italic(command.operands);
        for (const Option& option : command.options)
            text += " " + (option.required ? OptionRoff(option) : "[" + OptionRoff(option) + "]");
        // Roff would fill successive lines into one paragraph; ".br" breaks it so that each
        // command starts its own line. The request counts only at the start of a line, hence the
        // newline before it.
        text += "\n.br\n";
    }
    text += Bold("korvel-cli") + " " + Bold("--help") + " | " + Bold("--version") + "\n.br\n";
    text += Bold("korvel-cli") + " " + Italic("COMMAND") + " " + Bold("--help") + "\n";
    return text;
}

std::string CommandsRoff() {
    std::string text;
    for (const Command& command : Commands()) {
        // The heading is one quoted argument of ".SS", and Roff leaves double quotes alone, so a
        // name or its operands must not contain any.
        text += ".SS \"" + Roff("korvel-cli " + std::string(command.name)) + " " +
                Roff(command.operands) + "\"\n" + Roff(command.help) + "\n";
        // ".TP" takes the next line as the tag and what follows as its indented text, so the
        // option must stay on one line and its help on the next.
        for (const Option& option : command.options)
            text += ".TP\n" + OptionRoff(option) + "\n" + Roff(option.help) + "\n";
    }
    text += ".SS \"Every command\"\n";
    for (const Option& option : GlobalOptions())
        text += ".TP\n" + OptionRoff(option) + "\n" + Roff(option.help) + "\n";
    return text;
}

std::string StagesRoff() {
    std::string text;
    for (const StageEntry& stage : Stages())
        text += ".TP\n" + Bold(stage.name) + "\n" + Roff(stage.help) + "\n";
    return text;
}

std::string FormatsRoff() {
    std::string text;
    for (const korvel::pdf::PageFormat& format : korvel::pdf::kPageFormats) {
        const std::string ext(format.extension);
        // One entry per format: with oneFile set the text names a single NAME plus extension,
        // otherwise NAME1, NAME2 and so on.
        text +=
            ".TP\n" + Bold(format.name) + "\n" +
            Roff(format.oneFile ? "every page chosen in one file, NAME" + ext
                                : "a file for each page, NAME1" + ext + ", NAME2" + ext + ", ...") +
            "\n";
    }
    // Not an entry of kPageFormats, so this text is kept by hand.
    text += ".TP\n" + Bold("musicxml") + "\n" +
            Roff("the score, NAME.musicxml (MusicXML 4.0, partwise)") + "\n";
    return text;
}

std::string ExitRoff() {
    std::string text;
    // The index is the exit status itself, so the order of kExitStatus decides which number each
    // text is printed under.
    for (size_t status = 0; status < std::size(kExitStatus); ++status)
        text += ".TP\n" + Bold(std::to_string(status)) + "\n" + Roff(kExitStatus[status]) + "\n";
    return text;
}

bool Replace(std::string& text, const std::string& mark, const std::string& with) {
    // Only the first occurrence is replaced, and false tells Man that the template lacks the mark.
    const size_t at = text.find(mark);
    if (at == std::string::npos) return false;
    // The mark stands alone on its line; the section ends with a newline of its own.
    text.replace(at, mark.size() + 1, with);
    return true;
}

int Man(const char* templatePath, const char* outPath) {
    std::ifstream in(templatePath);
    std::stringstream read;
    // A template that cannot be opened leaves the page empty, so the loop below stops at its first
    // mark and reports that one as absent.
    read << in.rdbuf();
    std::string page = read.str();
    const std::pair<const char*, std::string> sections[] = {
        {"%SYNOPSIS%", SynopsisRoff()}, {"%COMMANDS%", CommandsRoff()}, {"%STAGES%", StagesRoff()},
        {"%FORMATS%", FormatsRoff()},   {"%EXIT%", ExitRoff()},
    };
    // Each pass searches the page with the earlier sections already in it, so no section's text
    // may contain a later mark.
    for (const auto& [mark, text] : sections)
        if (!Replace(page, mark, text)) {
            std::fprintf(stderr, "korvel-cli-docs: %s has no %s\n", templatePath, mark);
            return 1;
        }
    // Opened only once every mark has been filled, so a template without one leaves an existing
    // page untouched.
    std::ofstream out(outPath);
    out << page;
    return out.good() ? 0 : 1;
}

std::string Words(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::string_view word : words) text += (text.empty() ? "" : " ") + std::string(word);
    return text;
}

// The completion of a value of this kind; empty when none is offered.
std::string ValueCompletion(ValueKind kind) {
    // Both kinds call the helper without a pattern, which makes it offer files of every type, not
    // just MIDI files.
    switch (kind) {
    case ValueKind::OutputFile:
    case ValueKind::InputList:
        return "_korvel_cli_files";
    case ValueKind::Folder:
        return "_korvel_cli_folders";
    default:
        break;
    }
    const std::vector<std::string_view> choices = Choices(kind);
    if (choices.empty()) return "";
    // compgen splits the list at blanks, so a choice must be a single word. Choices "a" and "b"
    // give compgen -W "a b", narrowed to what has been typed so far.
    return "COMPREPLY=($(compgen -W \"" + Words(choices) + "\" -- \"$cur\"))";
}

std::string Completion() {
    // The script looks for the command before it knows which one it is, so valued gathers the
    // options with a value from all commands together, each name once.
    std::vector<std::string_view> valued, commands;
    for (const Command& command : Commands()) {
        commands.push_back(command.name);
        for (const Option& option : command.options)
            if (TakesValue(option) &&
                std::find(valued.begin(), valued.end(), option.name) == valued.end())
                valued.push_back(option.name);
    }
    // Global options are offered beside the command names, where no command has been typed yet.
    for (const Option& option : GlobalOptions()) commands.push_back(option.name);
    std::string values, options;
    for (const Command& command : Commands()) {
        std::vector<std::string_view> names;
        for (const Option& option : command.options) {
            names.push_back(option.name);
            if (!TakesValue(option)) continue;
            const std::string complete = ValueCompletion(option.kind);
            // One case arm per command and option, matched against "$command:$prev". With nothing
            // to offer the arm is a bare return, which still keeps the script from suggesting MIDI
            // files in place of the value.
            values += "    " + std::string(command.name) + ":" + std::string(option.name) + ") " +
                      (complete.empty() ? "" : complete + "; ") + "return ;;\n";
        }
        // The commands' own lists are followed by the one option added here for each of them.
        names.push_back("--help");
        options += "        " + std::string(command.name) + ") COMPREPLY=($(compgen -W \"" +
                   Words(names) + "\" -- \"$cur\")) ;;\n";
    }
    // Joined as a case pattern, for instance "--out|--out-dir", whose arm skips the next word so
    // that a value is not mistaken for the command. It has to come before the "-*" arm, since bash
    // takes the first that matches.
    std::string valuedCase;
    for (std::string_view name : valued)
        valuedCase += (valuedCase.empty() ? "" : "|") + std::string(name);
    // The script is a chain of raw literals with the generated parts between them. A closing
    // parenthesis followed directly by a double quote ends a literal, so shell text containing
    // that pair needs another delimiter.
    return R"(# bash completion for korvel-cli, made from its table of commands (cli/Commands.cpp).

# Files to read or write; MIDI files only where one is read.
_korvel_cli_files() {
    if declare -F _filedir >/dev/null; then _filedir "$@"; return; fi
    local IFS=$'\n' name
    compopt -o filenames 2>/dev/null
    for name in $(compgen -f -- "$cur"); do
        if [[ -z $1 || -d $name ]]; then COMPREPLY+=("$name"); continue; fi
        case ${name,,} in *.mid | *.midi | *.kar) COMPREPLY+=("$name") ;; esac
    done
}
_korvel_cli_folders() {
    if declare -F _filedir >/dev/null; then _filedir -d; return; fi
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
}

_korvel_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} command= i
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        )" +
           valuedCase + R"() ((i++)) ;;
        -*) ;;
        *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W ")" +
           Words(commands) + R"(" -- "$cur"))
        return
    fi
    case $command:$prev in
)" + values +
           R"(    esac
    if [[ $cur == -* ]]; then
        case $command in
)" + options +
           R"(        esac
        return
    fi
    _korvel_cli_files 'mid|midi|kar'
}
complete -F _korvel_cli korvel-cli
)";
}

int Options() {
    for (const Command& command : Commands()) std::cout << command.name << "\n";
    // The blank before the choices is written only when there are some, so a line without choices
    // has no trailing space.
    for (const Command& command : Commands())
        for (const Option& option : command.options)
            std::cout << command.name << " " << option.name
                      << (Choices(option.kind).empty() ? "" : " ") << Words(Choices(option.kind))
                      << "\n";
    for (const Option& option : GlobalOptions()) std::cout << "- " << option.name << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // argv[1] is a null pointer when no argument is given, and a string cannot be built from that.
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "man" && argc == 4) return Man(argv[2], argv[3]);
    if (mode == "completion" && argc == 3) {
        std::ofstream out(argv[2]);
        out << Completion();
        return out.good() ? 0 : 1;
    }
    if (mode == "options" && argc == 2) return Options();
    std::fputs("usage: korvel-cli-docs man TEMPLATE OUT | completion OUT | options\n", stderr);
    // Wrong usage gives 2, apart from the 1 of a page or completion that could not be made.
    return 2;
}
