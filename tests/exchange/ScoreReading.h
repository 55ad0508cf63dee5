// Our scores read back as a notation program reads them: the notes of each part with their
// ties joined within their voice, and what such a program would have to repair by hand; the
// notes of the rounded table and of a MIDI file side by side with them.
#pragma once

#include "midi/MidiFile.h"
#include "rounding/RoundingRule.h"
#include "rounding/TableRows.h"
#include "staff/StaffLayout.h"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace korvel::test {

// A note as it sounds, in 1/192 of a whole from the start (triplets are whole there).
struct HeardNote {
    int64_t Onset = 0;
    int64_t Length = 0;
    int Key = 0;
    auto operator<=>(const HeardNote&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const HeardNote& n) {
    return os << "key " << n.Key << " at " << n.Onset << " for " << n.Length;
}

// The notes of one staff as they sound: a key struck again while it still sounds is heard as
// one note from the first onset to the last end, since one MIDI channel cannot sound a key
// twice (MuseScore's MIDI joins them so).
inline std::vector<HeardNote> AsHeard(std::vector<HeardNote> notes) {
    std::sort(notes.begin(), notes.end(), [](const HeardNote& a, const HeardNote& b) {
        return std::tie(a.Key, a.Onset, a.Length) < std::tie(b.Key, b.Onset, b.Length);
    });
    std::vector<HeardNote> heard;
    for (const HeardNote& n : notes) {
        HeardNote* last = heard.empty() ? nullptr : &heard.back();
        if (last && last->Key == n.Key && n.Onset < last->Onset + last->Length) {
            last->Length = std::max(last->Length, n.Onset + n.Length - last->Onset);
            continue;
        }
        heard.push_back(n);
    }
    std::sort(heard.begin(), heard.end());
    return heard;
}

// The notes of the rounded table on each chosen staff, its tied pieces joined, placed as the
// score places them: from the first bar line, in 1/192 of a whole rounded from the ticks.
inline std::vector<std::vector<HeardNote>> HeardTable(const Song& song, const RoundedTable& table) {
    const TableRows rows(song, table);
    auto at = [&](int64_t tick) {
        return song.TicksPerQuarter > 0 ? RoundRatio(tick * kUnitsPerQuarter, song.TicksPerQuarter)
                                        : 0;
    };
    int64_t start = 0;
    for (int32_t t = 1; t <= rows.Count(); ++t)
        if (rows.Row(t).Is(kBarRow)) {
            start = at(rows.Row(t).Start);
            break;
        }
    std::vector<std::vector<HeardNote>> staves(size_t(std::max(song.SelectedCount, 0)));
    // Ties join one key of one channel: key, channel, tick.
    std::vector<std::map<std::tuple<int, int, int64_t>, std::vector<size_t>>> open(staves.size());
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        const EventRow& r = rows.Row(t);
        if (!r.IsNote() || r.Track < 1 || r.Track > song.SelectedCount) continue;
        const int64_t onset = at(r.Start), end = at(int64_t{r.Start} + r.Duration);
        if (end <= onset) continue;
        auto& notes = staves[size_t(r.Track - 1)];
        auto& ties = open[size_t(r.Track - 1)];
        size_t n = notes.size();
        auto tied = ties.find({r.Type, r.Kind, r.Start});
        if (tied != ties.end()) {
            n = tied->second.front();
            tied->second.erase(tied->second.begin());
            if (tied->second.empty()) ties.erase(tied);
            notes[n].Length = end - notes[n].Onset;
        } else {
            notes.push_back({std::max<int64_t>(onset - start, 0), end - onset, r.Type});
        }
        if (r.Legato == 1) ties[{r.Type, r.Kind, int64_t{r.Start} + r.Duration}].push_back(n);
    }
    for (auto& notes : staves) notes = AsHeard(notes);
    return staves;
}

// The notes of each track of a MIDI file that holds notes, as heard.
inline std::vector<std::vector<HeardNote>> HeardMidi(const std::string& path) {
    TMidiFile file;
    file.SetFilename(path);
    file.Load();
    std::vector<std::vector<HeardNote>> tracks;
    const int64_t q = file.TicksPerQuarter();
    for (int i = 0; i < file.NumberOfTracks(); ++i) {
        std::vector<HeardNote> notes;
        const TMidiTrack& track = file.TrackAt(i);
        for (int k = 0; k < track.Count(); ++k) {
            const TMidiEvent& e = *track.EventAt(k);
            if (!IsLoadedNote(e)) continue;
            const int64_t onset = RoundRatio(int64_t{e.time} * kUnitsPerQuarter, q);
            notes.push_back({onset,
                             RoundRatio((int64_t{e.time} + e.len) * kUnitsPerQuarter, q) - onset,
                             e.data1});
        }
        // The tempo track of a format 1 file holds none.
        if (i == 0 && notes.empty() && file.NumberOfTracks() > 1) continue;
        tracks.push_back(AsHeard(notes));
    }
    return tracks;
}

// A tempo change: 1/192 of a whole from the start, quarters a minute.
using TempoChange = std::pair<int64_t, int>;

// The tempo as it changes, from the 120 a player starts with.
inline std::vector<TempoChange> Changes(const std::vector<TempoChange>& tempi) {
    std::vector<TempoChange> changes;
    int now = 120;
    for (const auto& [at, bpm] : tempi) {
        if (!changes.empty() && changes.back().first == at) {
            changes.pop_back(); // the last of one time holds
            now = changes.empty() ? 120 : changes.back().second;
        }
        if (bpm != now) changes.push_back({at, bpm});
        now = bpm;
    }
    return changes;
}

// The tempo rows of the rounded table, placed as the score places them.
inline std::vector<TempoChange> TableTempi(const Song& song, const RoundedTable& table) {
    const TableRows rows(song, table);
    auto at = [&](int64_t tick) {
        return song.TicksPerQuarter > 0 ? RoundRatio(tick * kUnitsPerQuarter, song.TicksPerQuarter)
                                        : 0;
    };
    int64_t start = -1;
    std::vector<TempoChange> tempi;
    for (int32_t t = 1; t <= rows.Count(); ++t) {
        const EventRow& r = rows.Row(t);
        if (r.Is(kBarRow) && start < 0) start = at(r.Start);
        if (r.Is(kTempoRow) && r.Value > 0) tempi.push_back({at(r.Start), r.Value});
    }
    for (auto& [when, bpm] : tempi) when = std::max<int64_t>(when - std::max<int64_t>(start, 0), 0);
    return Changes(tempi);
}

// The tempo events of a MIDI file, in quarters a minute rounded.
inline std::vector<TempoChange> MidiTempi(const std::string& path) {
    TMidiFile file;
    file.SetFilename(path);
    file.Load();
    std::vector<std::pair<int32_t, uint32_t>> events;
    for (int i = 0; i < file.NumberOfTracks(); ++i)
        for (int k = 0; k < file.TrackAt(i).Count(); ++k) {
            const TMidiEvent& e = *file.TrackAt(i).EventAt(k);
            if (e.status == 0xFF && e.data1 == 0x51)
                events.push_back({e.time, MicrosecondsPerQuarter(file.TrackAt(i).Payload(e))});
        }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TempoChange> tempi;
    for (const auto& [time, us] : events)
        if (us > 0)
            tempi.push_back({RoundRatio(int64_t{time} * kUnitsPerQuarter, file.TicksPerQuarter()),
                             int(RoundRatio(60'000'000, us))});
    return Changes(tempi);
}

// A score read as a notation program reads it.
struct ScoreRead {
    std::vector<std::vector<HeardNote>> Parts; // ties joined within their voice, as heard
    std::vector<std::string> Faults;           // "P1 m3: ...": what a reader would not take
    int Sounds = 0;                            // tempo changes played
    int Marks = 0;                             // tempo marks shown
    int Voices = 0;                            // the most of one part in one measure
};

inline int SoundingKey(pugi::xml_node pitch) {
    static const std::map<std::string, int> kSteps{{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5},
                                                   {"G", 7}, {"A", 9}, {"B", 11}};
    auto step = kSteps.find(pitch.child_value("step"));
    return 12 * (pitch.child("octave").text().as_int() + 1) +
           (step == kSteps.end() ? 0 : step->second) + pitch.child("alter").text().as_int();
}

// Every measure as long as its time signature says, no voice beyond it; at most four voices
// in a part; every beam begun, continued and ended in one voice within one measure, with no
// note of that voice left out between; every tie stop on the note its start ends at, same key,
// same voice, and every start stopped; no chord holding one key twice (a reader plays one);
// the first voice a note or a rest throughout, each rest short of the bar starting on a
// multiple of its length; no text of several lines.
inline ScoreRead ReadScore(const pugi::xml_document& doc) {
    ScoreRead read;
    auto score = doc.child("score-partwise");
    read.Sounds = int(score.select_nodes("//sound[@tempo]").size());
    read.Marks = int(score.select_nodes("//metronome").size());
    for (auto part : score.children("part")) {
        const std::string id = part.attribute("id").value();
        std::vector<HeardNote> notes;
        std::map<std::tuple<int, int, int64_t>, std::vector<size_t>> open; // voice, key, end
        int64_t divisions = 1, length = 0, start = 0;
        for (auto measure : part.children("measure")) {
            const std::string where = id + " m" + measure.attribute("number").value() + ": ";
            auto fault = [&](const std::string& what) { read.Faults.push_back(where + what); };
            if (auto attributes = measure.child("attributes")) {
                if (auto d = attributes.child("divisions"))
                    divisions = std::max(d.text().as_llong(), 1LL);
                if (auto time = attributes.child("time"))
                    length = time.child("beats").text().as_llong() * 4 * divisions /
                             std::max(time.child("beat-type").text().as_llong(), 1LL);
            }
            int64_t cursor = 0, last = 0, reached = 0;
            std::set<int> voices, chordKeys;
            std::map<int, bool> beamOpen;
            std::map<int, int64_t> tupletFrom; // voice -> where its triplet began
            std::vector<std::pair<int64_t, int64_t>> firstVoice;
            for (auto e : measure.children()) {
                const std::string name = e.name();
                const int64_t d = e.child("duration").text().as_llong();
                if (name == "backup") cursor -= d;
                if (name == "forward") cursor += d;
                if (cursor < 0) fault("backs up before the bar line");
                for (auto words : e.select_nodes(".//words"))
                    if (std::string(words.node().text().get()).find('\n') != std::string::npos)
                        fault("a text of several lines");
                // MuseScore 3 makes no room for a lyric that holds a space.
                for (auto lyric : e.select_nodes("lyric/text"))
                    if (std::string(lyric.node().text().get()).find(' ') != std::string::npos)
                        fault("a lyric with a space");
                if (name != "note") {
                    reached = std::max(reached, cursor);
                    continue;
                }
                const bool chord = e.child("chord");
                const int64_t onset = chord ? last : cursor;
                last = onset;
                if (!chord) cursor += d;
                reached = std::max(reached, cursor);
                const int voice = e.child("voice").text().as_int();
                voices.insert(voice);
                if (voice < 1 || voice > 4) fault("voice " + std::to_string(voice));
                if (!chord) chordKeys.clear();
                if (!chord && voice == 1) firstVoice.push_back({onset, onset + d});
                if (e.select_node("notations/tuplet[@type='start']")) tupletFrom[voice] = onset;
                // In a triplet a rest stands by the triplet's beat.
                const int64_t tuplet = e.child("time-modification") ? tupletFrom[voice] : 0;
                if (e.child("rest") && d != length && d > 0 && (onset - tuplet) % d != 0)
                    fault("a rest of " + std::to_string(d) + " divisions at " +
                          std::to_string(onset));
                if (e.child("pitch") && !chordKeys.insert(SoundingKey(e.child("pitch"))).second)
                    fault("a chord holds key " + std::to_string(SoundingKey(e.child("pitch"))) +
                          " twice");
                if (!chord) {
                    auto beam = e.find_child_by_attribute("beam", "number", "1");
                    const std::string value = beam ? beam.child_value() : "";
                    bool& opened = beamOpen[voice];
                    if (value == "begin" && opened) fault("a beam begins inside a beam");
                    if ((value == "continue" || value == "end") && !opened)
                        fault("a beam " + value + "s that did not begin in voice " +
                              std::to_string(voice));
                    if (value.empty() && opened) fault("a note left out of its voice's beam");
                    if (value == "begin") opened = true;
                    if (value == "end") opened = false;
                }
                if (!e.child("pitch")) continue;
                const int key = SoundingKey(e.child("pitch"));
                const int64_t at = (start + onset) * kUnitsPerQuarter / divisions,
                              span = d * kUnitsPerQuarter / divisions;
                bool stop = false, starts = false;
                for (auto tie : e.children("tie")) {
                    stop = stop || std::string(tie.attribute("type").value()) == "stop";
                    starts = starts || std::string(tie.attribute("type").value()) == "start";
                }
                size_t n = notes.size();
                auto from = open.find({voice, key, at});
                if (stop && from != open.end()) {
                    n = from->second.front();
                    from->second.erase(from->second.begin());
                    if (from->second.empty()) open.erase(from);
                    notes[n].Length = at + span - notes[n].Onset;
                } else {
                    if (stop) fault("a tie stops with no start in voice " + std::to_string(voice));
                    notes.push_back({at, span, key});
                }
                if (starts) open[{voice, key, at + span}].push_back(n);
            }
            for (const auto& [voice, opened] : beamOpen)
                if (opened)
                    fault("a beam runs over the bar line in voice " + std::to_string(voice));
            std::sort(firstVoice.begin(), firstVoice.end());
            int64_t filled = 0;
            for (const auto& [from, to] : firstVoice) {
                if (from > filled) fault("voice 1 holds nothing at " + std::to_string(filled));
                filled = std::max(filled, to);
            }
            if (!firstVoice.empty() && filled < length)
                fault("voice 1 holds nothing at " + std::to_string(filled));
            if (reached > length)
                fault("holds " + std::to_string(reached) + " divisions, its time signature " +
                      std::to_string(length));
            read.Voices = std::max(read.Voices, int(voices.size()));
            start += length;
        }
        for (const auto& [at, starts] : open)
            read.Faults.push_back(
                id + ": " + std::to_string(starts.size()) + " tie start(s) with no stop, key " +
                std::to_string(std::get<1>(at)) + " voice " + std::to_string(std::get<0>(at)));
        read.Parts.push_back(AsHeard(notes));
    }
    return read;
}

} // namespace korvel::test
