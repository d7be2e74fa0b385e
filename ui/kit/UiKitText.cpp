#include "kit/UiKitText.h"

#include "records/ProgressFormat.h"

#include <QJSValue>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <exception>

namespace lms {

Q_LOGGING_CATEGORY(lcUiKit, "lms.ui")

namespace {

std::optional<Json> jsonFrom(const QVariant &value)
{
    QVariant plain = value;
    if (plain.canConvert<QJSValue>()) {
        plain = plain.value<QJSValue>().toVariant();
    }
    if (plain.typeId() == QMetaType::QString) {
        const QByteArray text = plain.toString().toUtf8();
        const Json parsed = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        return parsed.is_object() ? std::optional<Json>(parsed) : std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromVariant(plain);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QByteArray text = document.toJson(QJsonDocument::Compact);
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

template <typename Record> std::optional<Record> recordFrom(const QVariant &value)
{
    const auto json = jsonFrom(value);
    if (!json) {
        return std::nullopt;
    }
    try {
        return Record::fromJson(*json);
    } catch (const std::exception &error) {
        qCWarning(lcUiKit) << "record not readable:" << error.what();
        return std::nullopt;
    }
}

QString markName(LessonMark mark)
{
    switch (mark) {
    case LessonMark::Completed:
        return QStringLiteral("completed");
    case LessonMark::Locked:
        return QStringLiteral("locked");
    case LessonMark::Play:
        return QStringLiteral("play");
    case LessonMark::Resume:
        return QStringLiteral("resume");
    }
    return QStringLiteral("play");
}

} // namespace

QString UiKitText::firstGrapheme(const QString &name) const
{
    return lms::firstGrapheme(name);
}

QString UiKitText::libraryCourseSubtitle(const QVariant &course) const
{
    const auto record = courseFrom(course);
    return record ? CourseProgressText::libraryCourseSubtitle(*record) : QString();
}

QVariantMap UiKitText::courseSummary(const QVariant &course) const
{
    const auto record = courseFrom(course);
    return summaryMap(record.value_or(Course{}));
}

QVariantMap UiKitText::lessonMark(const QVariant &lesson, bool playable) const
{
    const auto record = lessonFrom(lesson);
    if (!record) {
        return {{QStringLiteral("mark"), QStringLiteral("locked")}, {QStringLiteral("percentLabel"), QString()}};
    }
    return lessonMarkMap(*record, playable);
}

QVariantMap UiKitText::summaryMap(const Course &course)
{
    const CourseSummaryText text = CourseProgressText::summary(course);
    return {
        {QStringLiteral("visible"), text.visible},
        {QStringLiteral("percent"), text.percent},
        {QStringLiteral("percentLabel"), text.percentLabel},
        {QStringLiteral("progressLine"), text.progressLine},
        {QStringLiteral("hasContinuePoint"), text.hasContinuePoint},
        {QStringLiteral("continueLine"), text.continueLine},
        {QStringLiteral("hasPrimaryLesson"), text.hasPrimaryLesson},
        {QStringLiteral("actionLabel"), text.actionLabel},
    };
}

QVariantMap UiKitText::lessonMarkMap(const Lesson &lesson, bool playable)
{
    const LessonMark mark = CourseProgressText::lessonMark(lesson, playable);
    return {
        {QStringLiteral("mark"), markName(mark)},
        {QStringLiteral("percentLabel"),
         mark == LessonMark::Resume ? ProgressFormat::percentLabel(lesson.progressPercent) : QString()},
    };
}

std::optional<Course> UiKitText::courseFrom(const QVariant &value)
{
    return recordFrom<Course>(value);
}

std::optional<Lesson> UiKitText::lessonFrom(const QVariant &value)
{
    return recordFrom<Lesson>(value);
}

} // namespace lms
