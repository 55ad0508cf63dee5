// MuseScore 3 (Debian's mscore3), a notation program nobody here wrote, reading our scores:
// each converted to MIDI and to its own score file on Qt's offscreen platform, with what it
// said while reading it.
#pragma once

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace korvel::test {

inline bool HaveMuseScore() {
    return std::system("command -v mscore3 >/dev/null 2>&1") == 0;
}

struct MuseScoreRun {
    std::string Log;  // what it said while reading and converting the score
    std::string Midi; // the MIDI file it wrote; empty when it wrote none
    std::string Mscx; // its own score file, as it took ours in; empty when it wrote none
};

// Converts every score in one run of mscore3 (its start costs more than reading a score) into
// `folder`, which also holds its settings, apart from the user's; nothing when mscore3 cannot
// be run. The paths must need no quoting in JSON or the shell.
inline std::optional<std::vector<MuseScoreRun>>
ConvertWithMuseScore(const std::vector<std::filesystem::path>& scores,
                     const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    if (!HaveMuseScore()) return std::nullopt;
    fs::create_directories(folder / "home");
    fs::permissions(folder / "home", fs::perms::owner_all, fs::perm_options::replace);
    std::vector<MuseScoreRun> runs(scores.size());
    {
        std::ofstream job(folder / "job.json");
        job << "[";
        for (size_t i = 0; i < scores.size(); ++i) {
            runs[i].Midi = (folder / ("score" + std::to_string(i) + ".mid")).string();
            runs[i].Mscx = (folder / ("score" + std::to_string(i) + ".mscx")).string();
            job << (i ? "," : "") << "{\"in\":\"" << scores[i].string() << "\",\"out\":[\""
                << runs[i].Midi << "\",\"" << runs[i].Mscx << "\"]}";
        }
        job << "]\n";
    }
    const std::string home = (folder / "home").string();
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen HOME='" +
                                home + "' XDG_CONFIG_HOME='" + home + "' XDG_DATA_HOME='" + home +
                                "' XDG_CACHE_HOME='" + home + "' XDG_RUNTIME_DIR='" + home +
                                "' timeout 600 mscore3 -j job.json >log.txt 2>&1";
    if (std::system(command.c_str()) == -1) return std::nullopt;
    // Each score's part of the log begins "convert <its path>...".
    std::ifstream log(folder / "log.txt");
    MuseScoreRun* current = nullptr;
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("convert <", 0) == 0) {
            current = nullptr;
            for (size_t i = 0; i < scores.size(); ++i)
                if (line.find("<" + scores[i].string() + ">") != std::string::npos)
                    current = &runs[i];
        }
        if (current) current->Log += line + "\n";
    }
    for (MuseScoreRun& run : runs) {
        if (!fs::exists(run.Midi)) run.Midi.clear();
        if (!fs::exists(run.Mscx)) run.Mscx.clear();
    }
    return runs;
}

// The lines of a log that tell of something MuseScore dropped or mended: a beam it gave up,
// a voice beyond its four, a score it found invalid.
inline std::vector<std::string> MuseScoreComplaints(const std::string& log) {
    static const char* const kSigns[] = {"abort beam", "too many voices", "incomplete beam",
                                         "not a valid MusicXML file", "tied note not found"};
    std::vector<std::string> complaints;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* sign : kSigns)
            if (line.find(sign) != std::string::npos) complaints.push_back(line);
    return complaints;
}

// The tempo texts a reader of MuseScore's file sees: those not hidden whose text shows a
// symbol or a character other than a space.
// The tuplets MuseScore made of a score: its Tuplet elements.
inline int TupletsIn(const std::string& mscx) {
    pugi::xml_document doc;
    if (!doc.load_file(mscx.c_str())) return -1;
    return int(doc.select_nodes("//Tuplet").size());
}

inline int VisibleTempoTexts(const std::string& mscx) {
    pugi::xml_document doc;
    if (!doc.load_file(mscx.c_str())) return -1;
    int shown = 0;
    for (auto tempo : doc.select_nodes("//Tempo")) {
        const pugi::xml_node t = tempo.node();
        if (std::string(t.child_value("visible")) == "0") continue;
        const pugi::xml_node text = t.child("text");
        std::string chars = text.text().get();
        for (const char* blank : {" ", "\u00a0"})
            for (size_t at; (at = chars.find(blank)) != std::string::npos;)
                chars.erase(at, std::string(blank).size());
        shown += text.child("sym") || !chars.empty();
    }
    return shown;
}

} // namespace korvel::test
