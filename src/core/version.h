/*
 * The core library's version text as a compile-time constant string.
 */
#pragma once

namespace lumox {
inline constexpr const char* kCoreVersion = "0.0.1-dev.29";
}
