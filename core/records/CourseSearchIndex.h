#pragma once

#include "records/CourseBrowse.h"

#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace lms {

// The normalised search texts of one course list, prepared once when the list arrives, so a
// keystroke costs a scan of candidate texts instead of building and normalising every text
// again. A small bit set of the characters and character pairs of each text rules most
// non-matching courses out without reading their text.
class PreparedCourseTexts {
public:
    explicit PreparedCourseTexts(const QList<Course> &courses);

    [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(m_texts.size()); }
    [[nodiscard]] const QString &text(qsizetype index) const { return m_texts[static_cast<size_t>(index)]; }
    // False when the text surely lacks `normalizedQuery`; true means "look".
    [[nodiscard]] bool mayContain(qsizetype index, const QString &normalizedQuery) const;

private:
    static constexpr int kWords = 64; // 4096 bits per course
    using Bits = std::array<quint64, kWords>;

    std::vector<QString> m_texts;
    std::vector<Bits> m_bits;
};

// The search of one page over prepared texts. It remembers the results of each prefix of the
// query being typed: a longer query only looks again at the courses that matched its prefix,
// from where the prefix was found, and erasing characters goes back to a kept result.
// Results are exactly `CourseBrowse::matchesQuery`.
class CourseSearch {
public:
    CourseSearch() = default;
    explicit CourseSearch(std::shared_ptr<const PreparedCourseTexts> texts);

    // Positions (ascending) in the prepared list of the courses that match `query`.
    QList<qsizetype> matching(const QString &query);
    // `CourseBrowse::apply` as positions: the matches of `query` in `courses` (the prepared
    // list) that also pass `filter`.
    QList<qsizetype> browse(const QList<Course> &courses, const QString &query, CourseBrowseFilter filter);

private:
    struct Hit {
        qsizetype course;
        qsizetype position;
    };
    struct Step {
        QString query;
        std::vector<Hit> hits;
    };

    std::shared_ptr<const PreparedCourseTexts> m_texts;
    std::vector<Step> m_steps;
};

} // namespace lms
