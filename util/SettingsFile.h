// The few settings the program remembers between starts (the playback volume), one
// "key=value" line each in a small file of the user's data folder. The file is outside
// input: at most kMaxSettingsBytes are read, and a line that is no setting is ignored, so a
// broken file only loses what it held.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

inline constexpr size_t kMaxSettingsBytes = 4096;

class TSettingsFile {
  public:
    explicit TSettingsFile(std::string path) : path_(std::move(path)) {}

    // The file's settings; none when it is missing, unreadable or no regular file.
    void Read();
    std::optional<std::string> Value(const std::string& key) const;
    // A whole number within lo..hi, else nothing.
    std::optional<int> Number(const std::string& key, int lo, int hi) const;
    // Sets key (letters, digits and ".-_") to value (printable, no line break), keeping the
    // other settings the file holds now, and writes the file aside and renames it over the
    // old one, its folder made when missing. Returns the system's reason for a failure, or "".
    std::string Write(const std::string& key, const std::string& value);

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::vector<std::pair<std::string, std::string>> values_;
};

} // namespace korvel
