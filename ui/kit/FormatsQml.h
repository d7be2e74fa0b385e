#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The display formats as QML singletons under their own names (JalaliFormat.fromIso(...)).
class JalaliFormatQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(JalaliFormat)
    QML_SINGLETON

public:
    using QObject::QObject;

    // An undefined or null value counts as missing ("—").
    Q_INVOKABLE QString fromIso(const QVariant &iso, bool dateOnly = false) const;
    Q_INVOKABLE QString dateTime(const QDateTime &moment) const;
    Q_INVOKABLE QString day(const QDateTime &moment) const;
    // {year, month, day}
    Q_INVOKABLE QVariantMap fromDateTime(const QDateTime &moment) const;
};

class TomanFormatQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TomanFormat)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString grouped(qint64 toman) const;
    Q_INVOKABLE QString labeled(qint64 toman) const;
};

// For digit fields: call apply() from onTextEdited and put back its text and caret.
class AsciiDigitFormatterQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AsciiDigitFormatter)
    QML_SINGLETON

public:
    using QObject::QObject;

    // {text, caret}
    Q_INVOKABLE QVariantMap apply(const QString &editedText) const;
};

} // namespace lms
