// German note names in the context of chord and key.
#pragma once

#include "rounding/RoundedTable.h"
#include "song/Song.h"

namespace korvel {

void SpellNotes(const Song& song, RoundedTable& table);

} // namespace korvel
