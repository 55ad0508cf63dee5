#include "song/OpenMIDIFile.h"

#include "song/Loading.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace korvel {

namespace {

bool IsMultiTrack(const TMidiFile& file) {
    return file.NumberOfTracks() > 1;
}

void ResetSong(Song& song) {
    song.LoadedEvents.assign(1, EventRow{});
    song.LoadedEvents.reserve(1000);
    song.TrackNames.fill(" ");
    song.ListedRank.fill(-1);
    song.ListedSource.fill(0);
    song.TrackChannel.fill(0);
    song.TrackProgram.fill(-1);
    song.ListedCount = 0;
    song.SelectedCount = 0;
    song.PitchStats.fill(PitchStat{});
    song.BassClef.fill(-1);
}

void ResetInfoTexts(SongViews& views) {
    views.InfoComments = {"Comments:"};
    views.InfoTitle = {"Title/Subtitle:"};
    views.InfoCopyrigth = {"Copyrigth:"};
}

void TakeTrackNames(const TMidiFile& file, Song& song) {
    if (!IsMultiTrack(file)) {
        song.TrackNames[0] = file.TrackAt(0).Name();
        return;
    }
    for (int t = 0; t < UsableTracks(file); ++t) song.TrackNames[t] = file.TrackAt(t).Name();
}

void DecideClefs(Song& song) {
    for (int k = 1; k <= song.ListedCount; ++k) {
        const PitchStat& p = song.PitchStats[k];
        // A mean pitch below 60, middle C, picks the bass clef. The count is tested first, so a
        // track without pitches gets 0 and nothing is divided by zero.
        song.BassClef[k] = p.Count > 0 && p.Sum / p.Count < 60 ? 1 : 0;
    }
}

// What a load keeps of the song before it: the user's resolution and choice.
Song CarriedOver(const Song& previous) {
    Song next;
    next.ResolutionIndex = previous.ResolutionIndex;
    next.EventCount = previous.EventCount;
    next.SelectedRank = previous.SelectedRank;
    next.SelectedListed = previous.SelectedListed;
    next.Limits = previous.Limits;
    return next;
}

void BuildRows(const TMidiFile& file, const StartingMeter& start, Song& song, SongViews& views,
               Progress& progress) {
    TakeTrackNames(file, song);
    TickWalk(file, start, song, views, progress);
    DecideClefs(song);
    // The counts include the placeholder row 0, so ten real rows give 11. CleanupRows sets
    // EventCount again after removing rows, and LoadedRowCount has to be copied from it once more:
    // with two of the ten removed, both end at 9.
    song.LoadedRowCount = song.EventCount = static_cast<int32_t>(song.LoadedEvents.size());
    song.LoadedEvents.shrink_to_fit();
    CleanupRows(song);
    song.LoadedRowCount = song.EventCount;
    FillTrackGrid(file, song, views);
    FillTrackItems(song, views);
    views.ChooseTrackExitVisible = false;
    views.PlayLength = "00:00:00.000";
}

} // namespace

namespace {

// A time signature the bars can be measured in.
struct Signature {
    int32_t Time = 0;
    Meter Value;
};

// The time signatures of the file's other tracks, in the order of their times: a file may
// keep its meter in any track, and the walk measures the bars by each of them.
std::vector<Signature> OtherTracksSignatures(const TMidiFile& file) {
    std::vector<Signature> found;
    for (int t = 1; t < UsableTracks(file); ++t) {
        const TMidiTrack& track = file.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEvent& e = *track.EventAt(i);
            if (!IsTimeSignature(e)) continue;
            if (auto meter = MeterOf(track.Payload(e), file.TicksPerQuarter()))
                found.push_back({e.time, *meter});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Signature& a, const Signature& b) { return a.Time < b.Time; });
    return found;
}

} // namespace

StartingMeter FindStartingMeter(const TMidiFile& file) {
    // From the first to the next-to-last event of track 0, as the meter has always been found.
    StartingMeter start;
    const TMidiTrack& track = file.TrackAt(0);
    for (int i = 0; i + 1 < track.Count(); ++i) {
        const TMidiEvent& e = *track.EventAt(i);
        if (!IsTimeSignature(e)) continue;
        auto meter = MeterOf(track.Payload(e), file.TicksPerQuarter());
        if (!meter) continue;
        if (e.time == 0)
            start.rowAtZeroFromFile = true;
        else
            start.meter = *meter;
        return start;
    }
    // Without one there, the first of another track's: else the bars would be measured in its
    // meter while the meter row at tick 0, the meter box and the pages said 4/4.
    const std::vector<Signature> others = OtherTracksSignatures(file);
    if (others.empty()) return start;
    if (others.front().Time == 0)
        start.rowAtZeroFromFile = true;
    else
        start.meter = others.front().Value;
    return start;
}

int32_t SongLength(const TMidiFile& file, const SongLimits& limits) {
    bool any = false;
    int64_t last = 0;
    for (int t = 0; t < UsableTracks(file); ++t) {
        const TMidiTrack& track = file.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEvent& e = *track.EventAt(i);
            int64_t end = int64_t{e.time} + e.len;
            last = any ? std::max(last, end) : end;
            any = true;
        }
    }
    Meter meter;
    bool inFirst = false;
    const TMidiTrack& first = file.TrackAt(0);
    for (int i = 0; i < first.Count(); ++i) {
        const TMidiEvent& e = *first.EventAt(i);
        if (!IsTimeSignature(e)) continue;
        if (auto m = MeterOf(first.Payload(e), file.TicksPerQuarter())) meter = *m, inFirst = true;
    }
    // The last bar in the meter the song ends in, wherever its time signature stands.
    if (!inFirst)
        if (const std::vector<Signature> others = OtherTracksSignatures(file); !others.empty())
            meter = others.back().Value;
    int64_t bar = BarTicks(file.TicksPerQuarter(), meter);
    int64_t least = last + bar;
    int64_t bars = least / bar + (least % bar > 0 ? 1 : 0); // smallest multiple at or above
    int64_t length = bars * bar;
    // Counted in the last meter's bars, as the length is; the walk counts them exactly.
    if (bars > limits.MaxBars)
        throw MidiReadError(file.Filename(),
                            LimitMessage(WithThousands(bars), "bars", limits.MaxBars));
    if (length > std::numeric_limits<int32_t>::max())
        throw MidiReadError(file.Filename(),
                            "the song is too long (" + std::to_string(length) + " ticks)");
    return static_cast<int32_t>(length);
}

void ListTracks(const TMidiFile& file, Song& song) {
    TrackTable<int32_t> notes{};
    const bool multi = IsMultiTrack(file);
    for (int t = multi ? 1 : 0; t < UsableTracks(file); ++t) {
        const TMidiTrack& track = file.TrackAt(t);
        for (int i = 0; i < track.Count(); ++i) {
            const TMidiEvent& e = *track.EventAt(i);
            if ((e.status & 0xF0) == 0xC0) {
                int32_t& program = song.TrackProgram[multi ? t : ChannelOf(e.status)];
                if (program < 0) program = e.data1 & 0x7F;
            }
            if (!IsLoadedNote(e)) continue;
            const int channel = ChannelOf(e.status);
            ++notes[multi ? t : channel];
            if (multi) song.TrackChannel[t] = channel;
        }
    }
    song.EmptySong = true;
    int k = 0;
    for (int i = 1; i <= kMaxTracks; ++i) {
        if (notes[i] == 0) continue;
        song.EmptySong = false;
        song.ListedRank[i] = ++k;
        song.ListedSource[k] = i;
    }
    song.ListedCount = k;
}

namespace {

// The new song is built apart and taken only when loading has succeeded, so that a file
// refused half way (too many rows) leaves the previous song as it was.
void TakeFile(TMidiFile& file, TMidiFile& reader, Song& song, SongViews& views,
              Progress& progress) {
    const std::string& path = file.Filename();
    Song next = CarriedOver(song);
    SongViews shown = views;
    shown.SaveAsFileName = path;
    next.TicksPerQuarter = file.TicksPerQuarter();
    next.TrackCount = file.NumberOfTracks();
    shown.Caption = "Korvel - " + path + "    " + CaptionName(file.TrackAt(0).Name());
    shown.ApplicationTitle = "Korvel - " + path;
    progress.Begin("Loading midi items ...");

    ResetSong(next);
    const StartingMeter start = FindStartingMeter(file);
    shown.StaffPageNumber = 1;
    ResetInfoTexts(shown);
    // Throws for a song that is too long before any row is built.
    next.SongLengthTicks = SongLength(file, next.Limits);
    ListTracks(file, next);
    if (!next.EmptySong)
        BuildRows(file, start, next, shown, progress);
    else
        next.LoadedRowCount = 1; // the previous song's rows are gone: no pass may count them

    // The file is moved last, since the steps above still read it.
    reader = std::move(file);
    song = std::move(next);
    views = std::move(shown);
}

} // namespace

void OpenMIDIFile(TMidiFile& reader, Song& song, SongViews& views, const std::string& path,
                  Progress& progress) {
    TMidiFile file;
    file.KeepTempoOf(reader);
    file.SetFilename(path);
    file.Load();
    TakeFile(file, reader, song, views, progress);
}

void OpenMIDIFile(TMidiFile& reader, Song& song, SongViews& views, const std::string& path,
                  std::span<const uint8_t> bytes, Progress& progress) {
    TMidiFile file;
    file.KeepTempoOf(reader);
    file.SetFilename(path);
    file.LoadFrom(bytes);
    TakeFile(file, reader, song, views, progress);
}

} // namespace korvel
