// korvel-cli's tables and pictures of the staff pages.
#pragma once

#include "staff/PrintStaff.h"

#include <cstdio>
#include <string>
#include <vector>

namespace korvel::cli {

void PrintLayout(std::FILE* out, const StaffBook& book);
void PrintDraw(std::FILE* out, const StaffBook& book);

// Writes the chosen pages (all when `pages` is empty) as NAME + i + extension, or one PDF.
// Returns an error text, empty on success.
std::string ExportPages(const StaffBook& book, const std::string& name, const std::string& format,
                        const std::vector<int>& pages, const std::string& programPath);

} // namespace korvel::cli
