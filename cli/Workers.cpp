#include "cli/Workers.h"

#include "util/TerminalText.h"

#include <algorithm>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::cli {

std::string FailureText(const std::string& file, std::FILE* errors, int raw) {
    std::string text;
    std::rewind(errors);
    for (int c; (c = std::fgetc(errors)) != EOF;) text += char(c);
    // The child wrote the name as its messages do, a newline in it as "\\n".
    for (const std::string& prefix :
         {std::string("korvel-cli: "), file + ": ", Escape(file) + ": "})
        for (size_t at; (at = text.find(prefix)) != std::string::npos;)
            text.erase(at, prefix.size());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty())
        text = WIFSIGNALED(raw) ? "stopped by signal " + std::to_string(WTERMSIG(raw))
                                : "exit status " + std::to_string(WEXITSTATUS(raw));
    for (size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "; ");
    return text;
}

int JobCount(int jobs) {
    if (jobs > 0) return jobs;
    // The CPUs this process may run on: taskset, Slurm and containers give it fewer than the
    // machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    long cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (cores <= 0) cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? int(std::min(cores, 256L)) : 1;
}

} // namespace korvel::cli
