#pragma once

#include "ClientAgainstServer.h"
#include "application/AppServices.h"
#include "navigation/AppRouter.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace lms::test {

// Pages in a real right-to-left Qt Quick window, over the application's services against the
// embedded server, signed in as the demo student. Writes PNGs for a person to look at when
// LMS_SCREENSHOT_DIR is set.
class PageWindowTest : public ClientAgainstServer {
protected:
    void SetUp() override;
    void TearDown() override;
    // Tests that sign in someone else (a new student) say so here.
    virtual bool signsInTheDemoStudent() const { return true; }

    // Makes the window from `qml`, whose root takes `services` and the given properties.
    QQuickWindow *showQml(const char *qml, QVariantMap properties, int width, int height = 900);
    template <typename T> T *pageModel()
    {
        const QList<T *> found = window->findChildren<T *>();
        return found.isEmpty() ? nullptr : found.first();
    }
    void save(const QString &name);
    // The texts of every visible Text item under `item`.
    static QStringList visibleTexts(QQuickItem *item);
    static QQuickItem *itemNamed(QQuickItem *item, const QString &name);
    // The window's visible texts, open menus and dialogs included.
    QStringList texts() { return visibleTexts(window->contentItem()); }
    // What a screen reader is told as it appears, wherever the focus is: the names of the shown
    // notifications under `item`.
    static QStringList shownNotifications(QQuickItem *item);
    // The visible items named `objectName`, in item order.
    QList<QQuickItem *> itemsNamed(const QString &objectName);
    // What a screen reader reads for `item`, and for each item named `objectName`.
    static QString accessibleName(QQuickItem *item);
    QStringList accessibleNames(const QString &objectName);

    std::unique_ptr<AppRouter> router;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace lms::test
