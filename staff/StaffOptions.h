// The track list dialog's controls that the staff pages read.
#pragma once

namespace korvel {

struct StaffOptions {
    bool CheckBoxAnalysis = true; // "Staff &with analysis"
    int SpinEditA = 0;            // -50..50, moves the analysis up by that many pixels
    bool CheckBoxAA = true;       // "View &chord analysis"
    bool CheckBoxTA = true;       // "View &tonal analysis"
    bool CheckBoxFA = true;       // "View &function analysis"
};

} // namespace korvel
