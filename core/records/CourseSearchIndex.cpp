/*
 * Turns a course list into normalised search texts with a 4096-bit filter each, then answers
 * queries against them. A query is normalised like the texts, the filter drops courses that lack
 * one of its character pairs, and only the texts left are scanned. CourseSearch keeps a stack of
 * steps in which each query is a prefix of the next, so typing narrows the last hits and erasing
 * pops back to older ones. Results are positions, so they only mean something for the list the
 * texts were built from.
 */
#include "records/CourseSearchIndex.h"

#include <algorithm>

namespace lms {

namespace {

// Keeps a hash within 0..4095, so that bit / 64 stays inside the 64 words of Bits.
constexpr quint32 kBitMask = 4095;
// Pairs beyond this many add little to the test and cost time on long queries.
constexpr qsizetype kPairsChecked = 12;

quint32 singleBit(char16_t c)
{
    return (static_cast<quint32>(c) * 2654435761U >> 16) & kBitMask;
}

quint32 pairBit(char16_t a, char16_t b)
{
    // The first unit fills the upper half, so "ab" and "ba" have different keys. Pairs and single
    // characters share one bit set: a collision costs a needless scan but never hides a match.
    const quint32 key = (static_cast<quint32>(a) << 16) | static_cast<quint32>(b);
    return ((key ^ 0x5bd1e995U) * 2246822519U >> 18) & kBitMask;
}

} // namespace

PreparedCourseTexts::PreparedCourseTexts(const QList<Course> &courses)
{
    m_texts.reserve(static_cast<size_t>(courses.size()));
    m_bits.reserve(static_cast<size_t>(courses.size()));
    for (const Course &course : courses) {
        QString text = CourseBrowse::normalize(CourseBrowse::searchHaystack(course));
        Bits bits{};
        const auto set = [&bits](quint32 bit) { bits[bit / 64] |= quint64{1} << (bit % 64); };
        const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
        for (qsizetype i = 0; i < text.size(); ++i) {
            set(singleBit(units[i]));
            if (i + 1 < text.size()) {
                set(pairBit(units[i], units[i + 1]));
            }
        }
        m_texts.push_back(std::move(text));
        m_bits.push_back(bits);
    }
}

bool PreparedCourseTexts::mayContain(qsizetype index, const QString &normalizedQuery) const
{
    const Bits &bits = m_bits[static_cast<size_t>(index)];
    const auto has = [&bits](quint32 bit) { return (bits[bit / 64] >> (bit % 64)) & 1U; };
    const char16_t *units = reinterpret_cast<const char16_t *>(normalizedQuery.utf16());
    const qsizetype n = normalizedQuery.size();
    if (n == 1) {
        return has(singleBit(units[0]));
    }
    // Leaving pairs untested can only turn a false into a true, so long queries lose no match. A
    // query of 20 units has 19 pairs, of which the first 12 are tested.
    const qsizetype pairs = std::min(n - 1, kPairsChecked);
    for (qsizetype i = 0; i < pairs; ++i) {
        if (!has(pairBit(units[i], units[i + 1]))) {
            return false;
        }
    }
    return true;
}

CourseSearch::CourseSearch(std::shared_ptr<const PreparedCourseTexts> texts) : m_texts(std::move(texts)) { }

QList<qsizetype> CourseSearch::matching(const QString &query)
{
    QList<qsizetype> out;
    if (!m_texts) {
        return out;
    }
    const QString q = CourseBrowse::normalize(query);
    if (q.isEmpty()) {
        out.reserve(m_texts->size());
        for (qsizetype i = 0; i < m_texts->size(); ++i) {
            out.append(i);
        }
        return out;
    }
    // After "ja" and "jav", the query "jab" drops "jav" and goes on from "ja". A step with the
    // same query survives and is reused below without a search.
    while (!m_steps.empty() && !q.startsWith(m_steps.back().query)) {
        m_steps.pop_back();
    }
    if (m_steps.empty() || m_steps.back().query != q) {
        Step next{q, {}};
        const auto look = [&](qsizetype course, qsizetype from) {
            if (!m_texts->mayContain(course, q)) {
                return;
            }
            // The first occurrence is kept, because a longer query starts its own scan there.
            const qsizetype at = m_texts->text(course).indexOf(q, from);
            if (at >= 0) {
                next.hits.push_back({course, at});
            }
        };
        if (m_steps.empty()) {
            for (qsizetype i = 0; i < m_texts->size(); ++i) {
                look(i, 0);
            }
        } else {
            // Every place the longer query occurs, its prefix occurs too: no earlier start can match.
            for (const Hit &hit : m_steps.back().hits) {
                look(hit.course, hit.position);
            }
        }
        m_steps.push_back(std::move(next));
    }
    // The stack cannot be empty here: either its top already holds this query or a step was just
    // pushed.
    const std::vector<Hit> &hits = m_steps.back().hits;
    out.reserve(static_cast<qsizetype>(hits.size()));
    for (const Hit &hit : hits) {
        out.append(hit.course);
    }
    return out;
}

QList<qsizetype> CourseSearch::browse(const QList<Course> &courses, const QString &query, CourseBrowseFilter filter)
{
    QList<qsizetype> rows = matching(query);
    if (filter != CourseBrowseFilter::all) {
        // The row indexes `courses` directly, so the list must have the length and order of the
        // prepared one.
        rows.removeIf([&](qsizetype row) { return !CourseBrowse::matchesFilter(courses.at(row), filter); });
    }
    return rows;
}

} // namespace lms
