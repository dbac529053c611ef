// Internal failures: one exception type carrying its message; the binding layer raises it as
// RuntimeError with that text.
#pragma once
#include <stdexcept>
#include <string>

namespace lumox {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace lumox
