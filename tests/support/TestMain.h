#pragma once

#include <QString>

namespace lms::test {

// The temporary HOME of this test process.
QString homeDir();

} // namespace lms::test
