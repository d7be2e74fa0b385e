#pragma once

#include "SpinWait.h"

#include <chrono>
#include <functional>

namespace lms::test {

// The course pages wait on the real server, so their limit is longer than the shared default.
// The limit only ends a hung test: no test measures time with it.
inline bool waitUntil(const std::function<bool()> &done, int limitMs = 30'000)
{
    return spinUntil(done, std::chrono::milliseconds{limitMs});
}

} // namespace lms::test
