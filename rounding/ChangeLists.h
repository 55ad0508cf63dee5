// What the tempo, meter and key change windows show.
#pragma once

#include "rounding/EventGrid.h"
#include "rounding/RoundedTable.h"

#include <string>
#include <utility>
#include <vector>

namespace korvel {

enum class ChangeKind { Tempo, Meter, Key };

struct ChangeListView {
    std::string Caption;     // "BPM Change", "Meter Change", "Key Change"
    std::string ValueHeader; // "BPM", "Meter", "Key"
    // Rows 1..: the time and value texts of the event grid; one row with an empty time and
    // "No events" when there is no change of the kind.
    std::vector<std::pair<std::string, std::string>> Rows;
};

ChangeListView ChangeList(ChangeKind kind, const RoundedTable& table, const RoundingViews& views);

} // namespace korvel
