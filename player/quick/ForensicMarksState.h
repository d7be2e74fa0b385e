#pragma once

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace lms {

// The marks drawn over a playing lesson that identify the student: the text of the moving and
// corner marks, which of seven places the moving mark takes (a new one every 30 s), and the
// colour strip of the account id with the edge it sits on (flipped every 180 s).
class ForensicMarksState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application services with the player page")

    Q_PROPERTY(QString markText READ markText CONSTANT)
    Q_PROPERTY(QVariantList colors READ colors NOTIFY changed)
    Q_PROPERTY(int markSlot READ markSlot NOTIFY changed)
    Q_PROPERTY(double leakBarEdge READ leakBarEdge NOTIFY changed)
    Q_PROPERTY(double markX READ markX NOTIFY changed)
    Q_PROPERTY(double markY READ markY NOTIFY changed)

public:
    struct Options {
        std::chrono::milliseconds moveInterval{30'000};
        std::chrono::milliseconds flipInterval{180'000};
        std::chrono::milliseconds flipToMiddle{100};
        std::chrono::milliseconds flipToEdge{90};
        std::function<QDateTime()> localNow = [] { return QDateTime::currentDateTime(); };
    };

    ForensicMarksState(qint64 accountId, const QString &phone, const QString &name, Options options,
                       QObject *parent = nullptr);
    ForensicMarksState(qint64 accountId, const QString &phone, const QString &name, QObject *parent = nullptr);

    [[nodiscard]] QString markText() const { return m_markText; }
    [[nodiscard]] QVariantList colors() const;
    [[nodiscard]] int markSlot() const { return m_markSlot; }
    [[nodiscard]] double leakBarEdge() const { return m_leakBarEdge; }
    // The moving mark's alignment in the video area: -1 left/top … +1 right/bottom.
    [[nodiscard]] double markX() const;
    [[nodiscard]] double markY() const;
    [[nodiscard]] bool running() const { return m_moveTimer.isActive(); }

    // A lesson starts playing: fresh colours, first edge and first place, timers started.
    Q_INVOKABLE void lessonStarted();
    // The lesson was torn down: the timers stop.
    Q_INVOKABLE void lessonStopped();
    Q_INVOKABLE void advanceMark();
    QCoro::Task<void> flipLeakBarEdge();

signals:
    void changed();

private:
    qint64 m_accountId;
    QString m_markText;
    Options m_options;
    QList<QColor> m_colors;
    int m_markSlot = 0;
    double m_leakBarEdge = 0.0;
    bool m_flipping = false;
    QTimer m_moveTimer;
    QTimer m_flipTimer;
};

} // namespace lms
