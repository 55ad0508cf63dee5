/*
 * Keeps a small key=value file as an ordered list in memory. Read() replaces the list with the
 * lines that pass IsKey and IsValue; Value() and Number() look only at that list, so they find
 * nothing before a Read() or Write(). Write() reads the file afresh, changes one entry and
 * replaces the whole file through ReplaceFileText. The same two checks guard both directions, so a
 * written line splits back into the same key and value.
 */
#include "util/SettingsFile.h"

#include "util/KUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>

namespace korvel {

namespace {

// Far more than the program keeps; the rest of a longer file is not read.
constexpr size_t kMaxSettings = 32;
constexpr size_t kMaxKey = 64;
constexpr size_t kMaxValue = 256;

// Excluding '=' from keys is what lets Read() split at the first one.
bool IsKey(const std::string& key) {
    return !key.empty() && key.size() <= kMaxKey &&
           std::all_of(key.begin(), key.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '.' || c == '-' || c == '_';
           });
}

// An empty value is allowed, and so are '=' and bytes from 0x80 up, such as UTF-8 text. Control
// characters are refused, as a line break would start another setting.
bool IsValue(const std::string& value) {
    return value.size() <= kMaxValue &&
           std::all_of(value.begin(), value.end(),
                       [](unsigned char c) { return c >= 0x20 && c != 0x7F; });
}

std::string ReadBounded(const std::string& path) {
    // Not blocking: a FIFO in its place would hold open() forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::string text;
    struct stat st {};
    // Asked of the open descriptor rather than the path, so the file checked is the file read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        text.resize(kMaxSettingsBytes);
        size_t done = 0;
        while (done < text.size()) {
            // A read may return less than asked, so it goes on until the end, an error or the size
            // limit; what was read before an error is kept.
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += size_t(got);
        }
        text.resize(done);
    }
    ::close(fd);
    return text;
}

} // namespace

void TSettingsFile::Read() {
    values_.clear();
    const std::string text = ReadBounded(path_);
    size_t at = 0;
    while (at < text.size() && values_.size() < kMaxSettings) {
        size_t end = text.find('\n', at);
        // The last line may lack its line break; at then passes the end of the text and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Splits at the first '=', so a=b=c is key a with value b=c.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (!IsKey(key) || !IsValue(value)) continue;
        auto found = std::find_if(values_.begin(), values_.end(),
                                  [&](const auto& kv) { return kv.first == key; });
        // For a repeated key the later line wins but keeps the earlier one's place.
        if (found != values_.end())
            found->second = std::move(value);
        else
            values_.emplace_back(std::move(key), std::move(value));
    }
}

std::optional<std::string> TSettingsFile::Value(const std::string& key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return v;
    return std::nullopt;
}

std::optional<int> TSettingsFile::Number(const std::string& key, int lo, int hi) const {
    const std::optional<std::string> text = Value(key);
    if (!text) return std::nullopt;
    int number = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    // The number must fill the whole value: with limits 0 and 100, "80" gives 80, while "80%", "
    // 80", an empty value and "101" give nothing. Overflow arrives as an error too.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    if (number < lo || number > hi) return std::nullopt;
    return number;
}

std::string TSettingsFile::Write(const std::string& key, const std::string& value) {
    if (!IsKey(key) || !IsValue(value)) return "not a setting";
    // Picks up what was saved in the file since the last Read(), which rewriting from the old list
    // would undo.
    Read();
    auto found = std::find_if(values_.begin(), values_.end(),
                              [&](const auto& kv) { return kv.first == key; });
    if (found != values_.end())
        found->second = value;
    else if (values_.size() < kMaxSettings)
        values_.emplace_back(key, value);
    else
        return "too many settings";
    std::string text;
    // Rebuilt from the list, so lines that Read() skipped are not carried over.
    for (const auto& [k, v] : values_) text += k + "=" + v + "\n";
    std::error_code ec;
    // The error is ignored here because a folder that is still missing makes ReplaceFileText fail
    // and return the reason.
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    return ReplaceFileText(path_, text);
}

} // namespace korvel
