// The 3 over a triplet, with its bracket where the notes are not beamed as one.
#pragma once

#include "rounding/TableRows.h"
#include "staff/DrawNotes.h"
#include "staff/StaffCanvas.h"

#include <cstdint>

namespace korvel {

// Draws the mark of the span of triplets of one staff whose first row is `first`, over the
// staff or over its highest note; the rows after it are read up to the span's end.
void DrawTupletMark(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at,
                    const TupletSpan& span, int32_t first);

} // namespace korvel
