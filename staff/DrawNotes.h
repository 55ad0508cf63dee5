// Notes, rests and key signs of one staff row, in the music font.
#pragma once

#include "rounding/TableRows.h"
#include "staff/StaffCanvas.h"
#include "staff/StaffLayout.h"

#include <cstdint>
#include <string>

namespace korvel {

inline constexpr int kPitchOffset = 127;    // fixed offset of the pitch position
inline constexpr int kBassStaffShiftY = 40; // every position of a bass staff, up

// Where the drawing pass stands when it reaches a row of one staff.
struct NotePlace {
    int64_t D = kContentX;   // start of the current bar's content
    int64_t BarStart = 0;    // tick
    int64_t ColumnTicks = 0; // column length of the current bar
    int32_t BarColumns = 0;  // columns of the current bar
    int64_t RowY = 0;        // top of the staff row
    bool Bass = false;
    int Key = 0; // in force

    int64_t ColumnX(int64_t tick) const {
        return D + int64_t{kColumnWidth} * ColumnOfTick(tick, BarStart, ColumnTicks) + 9;
    }
};

// Cell top of a spelled note: rowY + 127 - Round(3.35 step) - Round(23.45 octave) - 40 bass.
int64_t NoteY(int64_t rowY, int step, int octave, bool bass);
// Where a stem ends for key number k in key index key, without the bass shift.
int64_t StemEndY(int64_t rowY, int key, int64_t k);

// The glyph string of a note row, by its value and its chord and beam context.
std::string NoteGlyph(const TableRows& rows, int32_t row, bool bass);

void DrawLedgerLines(StaffCanvas& canvas, int64_t x, int64_t rowY, int64_t y, int32_t key,
                     bool bass);
void DrawRest(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at, int32_t row);
void DrawNote(StaffCanvas& canvas, const TableRows& rows, const NotePlace& at, int32_t row);
void DrawKeySignature(StaffCanvas& canvas, int key, int64_t x, int64_t rowY, bool bass);
void DrawKeyChange(StaffCanvas& canvas, int newKey, int oldKey, int64_t x, int64_t rowY, bool bass);

} // namespace korvel
