/*
 * Holds the course tree in plain value types: a Course owns its Fasl list and each Fasl owns its
 * Lesson list, so a copied course is independent of the first and no pointers lead back up.
 * fromJson builds the tree and toJson writes it under the same keys. The lesson queries of Course
 * search the nested lists at each call, so they follow changes to fasls, and they return copies.
 */
#pragma once

#include "text/JsonValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace lms {

// One lesson of a chapter.
struct Lesson {
    qint64 id = 0;
    std::optional<qint64> faslId;
    qint64 sortOrder = 0;
    QString title;
    QString description;
    // A value below 1 is treated as an unknown length by canResume.
    qint64 durationSeconds = 0;
    bool hasVideo = false;
    bool isCompleted = false;
    bool isUnlocked = false;
    bool isFree = false;
    std::optional<QString> lockReason;
    qint64 chunkCount = 0;
    std::optional<QString> coverUrl;
    qint64 positionSeconds = 0;
    // Taken from the answer, or computed by fromJson when the answer has none; it does not follow
    // later changes to positionSeconds.
    qint64 progressPercent = 0;

    static Lesson fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] bool canResume() const;
    [[nodiscard]] qint64 resumeSeconds() const;
    // Has video and may be opened.
    [[nodiscard]] bool isPlayable() const { return hasVideo && isUnlocked; }

    bool operator==(const Lesson &) const = default;
};

// A chapter of a course.
struct Fasl {
    qint64 id = 0;
    std::optional<qint64> courseId;
    qint64 sortOrder = 0;
    QString title;
    QString description;
    std::optional<QString> coverUrl;
    QList<Lesson> lessons;

    static Fasl fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    bool operator==(const Fasl &) const = default;
};

// The counts and the continue fields come from the answer and are not recomputed from fasls, so
// they may disagree with the lists.
struct Course {
    qint64 id = 0;
    QString title;
    QString description;
    qint64 priceToman = 0;
    bool hasPurchase = false;
    bool isPublished = false;
    bool allowFourInstallments = false;
    std::optional<QString> coverUrl;
    qint64 faslCount = 0;
    qint64 lessonCount = 0;
    qint64 durationSeconds = 0;
    QList<qint64> bookmarkedLessonIds;
    QList<qint64> bookmarkedFaslIds;
    qint64 completedLessonCount = 0;
    qint64 progressPercent = 0;
    // May name a lesson that is not in fasls; continueLesson is then empty.
    std::optional<qint64> continueLessonId;
    std::optional<QString> continueLessonTitle;
    qint64 continuePositionSeconds = 0;
    QString searchIndex;
    QList<Fasl> fasls;

    static Course fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    [[nodiscard]] QList<Lesson> flatLessons() const;
    [[nodiscard]] std::optional<Lesson> lessonById(qint64 lessonId) const;
    [[nodiscard]] std::optional<Lesson> continueLesson() const;
    // The lesson the course's main button opens.
    [[nodiscard]] std::optional<Lesson> primaryActionLesson() const;
    // The lesson to offer after `lesson`; earlier lessons are never offered.
    [[nodiscard]] std::optional<Lesson> nextLessonAfter(const Lesson &lesson) const;

    // Compares the nested chapters and lessons too.
    bool operator==(const Course &) const = default;
};

// Time-weighted progress of a course whose answer carries no percentage.
int fallbackCoursePercent(qint64 completedLessonCount, const QList<Fasl> &fasls, qint64 lessonCount);

} // namespace lms
