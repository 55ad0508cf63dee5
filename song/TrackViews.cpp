// The track grid of the main window and the items of the track list.
#include "song/Loading.h"

namespace korvel {

void FillTrackGrid(const TMidiFile& file, const Song& song, SongViews& views) {
    views.TrackGrid.resize(1); // the header stays
    // The only track of a file is shown as Tr0; with several tracks the loop below starts at 1, as
    // track 0's notes are not loaded either.
    if (file.NumberOfTracks() == 1) {
        const TMidiTrack& t = file.TrackAt(0);
        views.TrackGrid.push_back({"Tr0: " + t.Name(), t.Instrument()});
        return;
    }
    for (int i = 1; i < file.NumberOfTracks(); ++i) {
        const TMidiTrack& t = file.TrackAt(i);
        // A file may have more tracks than the table has entries, so the bound is tested before
        // ListedRank is read.
        bool listed = i <= kMaxTracks && song.ListedRank[i] != -1;
        views.TrackGrid.push_back(
            {"Tr" + std::to_string(i) + ": " + t.Name(), listed ? t.Instrument() : "No events"});
    }
}

void FillTrackItems(const Song& song, SongViews& views) {
    views.TrackItems.clear();
    const bool multi = song.TrackCount > 1;
    for (int k = 1; k <= song.ListedCount; ++k) {
        int source = song.ListedSource[k];
        // Cut or padded to 15 bytes, so the channel column starts at the same distance after the
        // name.
        std::string name = song.TrackNames[source].substr(0, 15);
        name.resize(15, ' ');
        // Notes of a single-track file are listed by channel, so there the source number is the
        // channel itself.
        int channel = multi ? song.TrackChannel[source] : source;
        std::string text = std::to_string(k) + " " + name + "    chn: " + std::to_string(channel);
        if (channel == 10) text += "      (drums)";
        views.TrackItems.push_back({text, channel != 10});
    }
}

} // namespace korvel
