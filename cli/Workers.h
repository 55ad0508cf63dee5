// Files run in processes of their own: what a child that failed said, and how many run at once.
#pragma once

#include <cstdio>
#include <string>

namespace korvel::cli {

// What the child said on its stderr (`errors`), each line without "korvel-cli: " and the
// file's name, joined by "; "; its exit status or signal when it said nothing.
std::string FailureText(const std::string& file, std::FILE* errors, int raw);

// `jobs`, or one per CPU the process may run on when 0.
int JobCount(int jobs);

} // namespace korvel::cli
