#include "song/OpenMIDIFile.h"

#include "song/Loading.h"

#include <limits>
#include <utility>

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
        song.BassClef[k] = p.Count > 0 && p.Sum / p.Count < 60 ? 1 : 0;
    }
}

} // namespace

StartingMeter FindStartingMeter(const TMidiFile& file) {
    // From the first to the next-to-last event of track 0, as the meter has always been found.
    StartingMeter start;
    const TMidiTrack& track = file.TrackAt(0);
    for (int i = 0; i + 1 < track.Count(); ++i) {
        const TMidiEvent& e = *track.EventAt(i);
        if (!IsTimeSignature(e)) continue;
        auto meter = MeterOf(e, file.TicksPerQuarter());
        if (!meter) continue;
        if (e.time == 0)
            start.rowAtZeroFromFile = true;
        else
            start.meter = *meter;
        break;
    }
    return start;
}

int32_t SongLength(const TMidiFile& file) {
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
    const TMidiTrack& first = file.TrackAt(0);
    for (int i = 0; i < first.Count(); ++i) {
        const TMidiEvent& e = *first.EventAt(i);
        if (!IsTimeSignature(e)) continue;
        if (auto m = MeterOf(e, file.TicksPerQuarter())) meter = *m;
    }
    int64_t bar = BarTicks(file.TicksPerQuarter(), meter);
    int64_t least = last + bar;
    int64_t bars = least / bar + (least % bar > 0 ? 1 : 0); // smallest multiple at or above
    int64_t length = bars * bar;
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
            bool note = (e.status & 0xF0) == 0x90 && e.len > 0 && e.data1 < 128;
            if (!note) continue;
            int channel = e.status - 0x8F;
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

void OpenMIDIFile(TMidiFile& reader, Song& song, SongViews& views, const std::string& path,
                  Progress& progress) {
    TMidiFile fresh;
    fresh.KeepTempoOf(reader);
    fresh.SetFilename(path);
    fresh.Load();
    const int32_t length = SongLength(fresh); // may refuse the file: nothing has changed yet
    reader = std::move(fresh);
    views.SaveAsFileName = path;
    song.TicksPerQuarter = reader.TicksPerQuarter();
    song.TrackCount = reader.NumberOfTracks();

    views.Caption = "Korvel - " + path + "    " + reader.TrackAt(0).Name();
    views.ApplicationTitle = "Korvel - " + path;
    progress.Begin("Loading midi items ...");

    ResetSong(song);
    const StartingMeter start = FindStartingMeter(reader);
    views.StaffPageNumber = 1;
    ResetInfoTexts(views);
    song.SongLengthTicks = length;
    ListTracks(reader, song);
    if (song.EmptySong) {
        // The rows of the previous song are gone; no later pass may count on them.
        song.LoadedRowCount = 1;
        return;
    }
    TakeTrackNames(reader, song);
    TickWalk(reader, start, song, views, progress);
    DecideClefs(song);
    song.LoadedRowCount = song.EventCount = static_cast<int32_t>(song.LoadedEvents.size());
    song.LoadedEvents.shrink_to_fit();
    CleanupRows(song);
    song.LoadedRowCount = song.EventCount;
    FillTrackGrid(reader, song, views);
    FillTrackItems(song, views);
    views.ChooseTrackExitVisible = false;
    views.PlayLength = "00:00:00.000";
}

} // namespace korvel
