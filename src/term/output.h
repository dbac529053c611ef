// The process's standard output (file descriptor 1), written directly.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace lumox::term {

bool stdout_is_terminal();

// Columns of the terminal on standard output, when it is one whose size can be read.
std::optional<size_t> stdout_width();

// Writes all bytes; a failure raises lumox::Error "failed printing to stdout: <reason>".
void write_stdout(std::string_view bytes);

}  // namespace lumox::term
