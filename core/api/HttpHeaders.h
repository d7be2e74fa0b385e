#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace lms {

// Request or response headers in the order they were set; names compare case-insensitively.
class HttpHeaders {
public:
    using Entry = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Entry> entries);

    // Replaces every header of the same name (keeping the first one's place), else appends.
    void set(const QByteArray &name, const QByteArray &value);
    void remove(const QByteArray &name);
    [[nodiscard]] std::optional<QByteArray> value(const QByteArray &name) const;
    [[nodiscard]] bool contains(const QByteArray &name) const { return value(name).has_value(); }
    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }

    bool operator==(const HttpHeaders &) const = default;

private:
    QList<Entry> m_entries;
};

} // namespace lms
