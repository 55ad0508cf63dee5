// korvel-cli's tables of the staff pages.
#pragma once

#include "staff/PrintStaff.h"

#include <cstdio>

namespace korvel::cli {

void PrintLayout(std::FILE* out, const StaffBook& book);
void PrintDraw(std::FILE* out, const StaffBook& book);

} // namespace korvel::cli
