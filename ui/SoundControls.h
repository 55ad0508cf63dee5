// What the windows share about sound: the playback volume, which the main window's Realtime
// menu and the play list change, and the message of a missing sound device.
#pragma once

#include "util/SettingsFile.h"

#include <QObject>
#include <QString>

class QWidget;

namespace korvel {

// The one volume of the process's output, remembered for the next start in the settings
// file beside the recent list.
class TVolume : public QObject {
    Q_OBJECT
  public:
    static constexpr int kStep = 10; // percent, for the keys

    // Made on first use: gives the output the remembered volume.
    static TVolume& Instance();
    int Percent() const;
    // Within 0..100; the new volume is written to the settings file (a file that cannot be
    // written only forgets it).
    void Set(int percent);
    void Step(int delta) { Set(Percent() + delta); }

  signals:
    void Changed(int percent);

  private:
    explicit TVolume(const QString& file);
    TSettingsFile settings_;
};

// The user's data folder's settings file.
QString SettingsFileName();

// Once in the process, after a Play: no sound device opened, and why; playing goes on
// without sound.
void TellNoSound(QWidget* over);

} // namespace korvel
