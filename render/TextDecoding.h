// Turning the byte strings of a page's text operations into the Unicode that Qt draws.
#pragma once

#include "util/PageText.h"

#include <QString>

#include <string>

namespace korvel {

// PageCharacters as a QString.
QString DecodePageText(const std::string& bytes);

} // namespace korvel
