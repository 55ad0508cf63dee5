// The music font k1.ttf (face "Korvel") registered with Qt for the program's run.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace korvel {

class FontRegistry {
  public:
    // Registers the first of the candidate paths that Qt can load (beside the program, then
    // the installed share folder, as the caller lists them). None loading is not an error:
    // pages then draw with a substitute and Registered() says so.
    explicit FontRegistry(const std::vector<std::string>& candidates);
    ~FontRegistry(); // removes the font again
    FontRegistry(const FontRegistry&) = delete;
    FontRegistry& operator=(const FontRegistry&) = delete;

    bool Registered() const { return id_ >= 0; }
    int Id() const { return id_; }                    // QFontDatabase's id, -1 when none registered
    const std::string& Path() const { return path_; } // the file registered, or empty
    const QStringList& Families() const { return families_; }

  private:
    int id_ = -1;
    std::string path_;
    QStringList families_;
};

// The file of the music font registered now, as Qt's font database knows it for the whole
// process; empty when none is. Page writers that embed the font read it from here.
std::string RegisteredMusicFontFile();

} // namespace korvel
