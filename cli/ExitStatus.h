// The exit status of korvel-cli, as its usage lists them.
#pragma once

namespace korvel::cli {

enum Exit {
    kOk = 0,
    kWriteError = 1,
    kUsageError = 2,
    kReadError = 3,
    kEmptySong = 4,
    kNoTrackChecked = 5,
    kSomeFilesFailed = 6
};

} // namespace korvel::cli
