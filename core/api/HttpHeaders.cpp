/*
 * Stores headers as a plain list and finds them by a linear scan that ignores case. The
 * constructor goes through set, so a name repeated in its list keeps its first place but its last
 * spelling and value.
 */
#include "api/HttpHeaders.h"

namespace lms {

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries) {
        set(entry.first, entry.second);
    }
}

void HttpHeaders::set(const QByteArray &name, const QByteArray &value)
{
    bool placed = false;
    // The index moves only past entries that stay: removeAt shifts the next one into position i,
    // and stepping on would leave it unchecked.
    for (qsizetype i = 0; i < m_entries.size();) {
        if (sameName(m_entries[i].first, name)) {
            if (!placed) {
                m_entries[i] = {name, value};
                placed = true;
                ++i;
            } else {
                m_entries.removeAt(i);
            }
        } else {
            ++i;
        }
    }
    if (!placed) {
        m_entries.append({name, value});
    }
}

void HttpHeaders::remove(const QByteArray &name)
{
    m_entries.removeIf([&](const Entry &e) { return sameName(e.first, name); });
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray &name) const
{
    for (const Entry &entry : m_entries) {
        if (sameName(entry.first, name)) {
            return entry.second;
        }
    }
    return std::nullopt;
}

} // namespace lms
