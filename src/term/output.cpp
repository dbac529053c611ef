/*
 * Thin wrappers over file descriptor 1: a terminal test, the window width read through ioctl, and
 * a loop that writes until every byte is out.
 */
#include "term/output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/error.h"

namespace lumox::term {

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::optional<size_t> stdout_width() {
    winsize ws{};
    // A failed query and a reported width of 0 both give no width.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) return std::nullopt;
    return ws.ws_col;
}

void write_stdout(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(std::string("failed printing to stdout: ") + std::strerror(errno));
        }
        // write may accept only part of the buffer; the rest goes on the next pass.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace lumox::term
