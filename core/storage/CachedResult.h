#pragma once

#include <QList>

namespace lms {

// A record list answered by the repository, and whether it came from the JSON cache after a
// failed request rather than from a fresh server answer.
template <typename T> struct CachedListResult {
    QList<T> items;
    bool fromCache = false;
};

// One record answered by the repository, with the same flag.
template <typename T> struct CachedItemResult {
    T item;
    bool fromCache = false;
};

} // namespace lms
