// A progress report that keeps every label and percent it is shown, for the tests of passes.
#pragma once

#include "util/Progress.h"

#include <string>
#include <vector>

namespace korvel::test {

class RecordingProgress : public Progress {
  public:
    void Begin(const std::string& label) override { labels.push_back(label); }
    void SetPercent(int percent) override { percents.push_back(percent); }
    std::vector<std::string> labels;
    std::vector<int> percents;
};

} // namespace korvel::test
