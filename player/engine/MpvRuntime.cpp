/*
 * Switches the process's number format to the C locale exactly once.
 */
#include "MpvRuntime.h"

#include <clocale>
#include <mutex>

namespace lms {

void MpvRuntime::initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { std::setlocale(LC_NUMERIC, "C"); });
}

} // namespace lms
