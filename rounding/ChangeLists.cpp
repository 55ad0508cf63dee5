/*
 * Picks one of the table's change-row lists and turns its rows into time and value texts through
 * ChangeGridRow.
 */
#include "rounding/ChangeLists.h"

namespace korvel {

ChangeListView ChangeList(ChangeKind kind, const RoundedTable& table, const RoundingViews& views) {
    const ChangeRowList* list = &table.TempoRows;
    ChangeListView view{"BPM Change", "BPM", {}};
    if (kind == ChangeKind::Meter) {
        list = &table.MeterRows;
        view = {"Meter Change", "Meter", {}};
    } else if (kind == ChangeKind::Key) {
        list = &table.KeyRows;
        view = {"Key Change", "Key", {}};
    }
    // The first change is entry 1. Cells 3 and 6 are the grid's time and value columns.
    for (int32_t k = 1; k < list->Count(); ++k) {
        const GridRow cells = ChangeGridRow(table, views, (*list)[k]);
        view.Rows.emplace_back(cells[3], cells[6]);
    }
    if (view.Rows.empty()) view.Rows.emplace_back("", "No events");
    return view;
}

} // namespace korvel
