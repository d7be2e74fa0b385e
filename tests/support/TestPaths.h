#pragma once

#include <QString>

namespace lms::test {

// The checkout and the build folder the tests read from. Only the one generated file that defines
// these holds the paths, so every other test file compiles alike in any clone and comes from the
// compiler cache.
QString sourceDir();
// The QML modules built for the tests' engines.
QString qmlDir();

} // namespace lms::test
