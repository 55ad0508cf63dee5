/*
 * Keeps one playback volume for the whole process: the output itself holds the value, and the
 * settings file carries it to the next start. A change goes to the output, then the file, then the
 * listeners.
 */
#include "ui/SoundControls.h"

#include "playback/TMediaPlayer.h"

#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>

#include <algorithm>
#include <string>

namespace korvel {

namespace {

constexpr const char* kVolumeKey = "volume";

} // namespace

QString SettingsFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/settings";
}

TVolume& TVolume::Instance() {
    static TVolume volume(SettingsFileName());
    return volume;
}

TVolume::TVolume(const QString& file) : settings_(QFile::encodeName(file).toStdString()) {
    settings_.Read();
    if (const auto percent = settings_.Number(kVolumeKey, 0, 100)) SetPlaybackVolume(*percent);
}

int TVolume::Percent() const {
    return PlaybackVolume();
}

void TVolume::Set(int percent) {
    percent = std::clamp(percent, 0, 100);
    // Step(10) from 95 asks for 105 and sets 100; a further step up ends here, with no file write
    // and no signal.
    if (percent == Percent()) return;
    SetPlaybackVolume(percent);
    settings_.Write(kVolumeKey, std::to_string(percent));
    emit Changed(percent);
}

void TellNoSound(QWidget* over) {
    if (const auto message = TakeNoSoundMessage())
        QMessageBox::warning(over, "Korvel", QString::fromStdString(*message));
}

} // namespace korvel
