/*
 * Puts QML windows over the signed-in client's services and reads back what they show. SetUp
 * builds the router, then the services over it, then the QML engine; showQml makes a window from
 * inline QML and hands it the services as a property. The other helpers walk that window's item
 * tree or ask Qt's accessibility layer about its items, so those that start from the window need a
 * successful showQml first. TearDown takes the objects apart from the user down to what it uses.
 */
#include "PageWindowTest.h"

#include "TestPaths.h"
#include "application/AppServices.h"
#include "navigation/AppRouter.h"

#include <QAccessible>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace lms::test {

void PageWindowTest::SetUp()
{
    // The container, the server and its CA file used below come from the base fixture, so its
    // set-up has to run first.
    ClientAgainstServer::SetUp();
    if (signsInTheDemoStudent()) {
        signIn();
    }
    const QDir fonts(sourceDir() + QStringLiteral("/assets/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    // The font is looked up by family name, so the font files have to be registered before text is
    // laid out.
    QGuiApplication::setFont(QFont(QStringLiteral("Vazirmatn")));
    // Covers come from the same server, whose CA the plain image client must trust too.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(server->caFile(), QSsl::Pem));
    // The default is process-wide, and the CA is added to the existing list, so other certificates
    // stay accepted.
    QSslConfiguration::setDefaultConfiguration(ssl);
    router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
    services = std::make_unique<AppServices>(*container, *router);
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(qmlDir());
}

void PageWindowTest::TearDown()
{
    // QML objects live in the engine and hold the services by plain pointer, so the window goes
    // first, then the engine, then the services.
    window.reset();
    engine.reset();
    services.reset();
    ClientAgainstServer::TearDown();
}

QQuickWindow *PageWindowTest::showQml(const char *qml, QVariantMap properties, int width, int height)
{
    // The earlier window goes before the new one is made, so pageModel cannot find a model of the
    // page shown before.
    window.reset();
    QQmlComponent component(engine.get());
    // No file is read from this URL; it gives error messages a name and relative paths a base.
    component.setData(qml, QUrl(QStringLiteral("file:///page-window-test/Window.qml")));
    if (!component.isReady()) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    properties.insert(QStringLiteral("services"), QVariant::fromValue(services.get()));
    QObject *made = component.createWithInitialProperties(properties);
    EXPECT_NE(made, nullptr) << component.errorString().toStdString();
    // A root that is not a window casts to null, and the caller then gets null.
    window.reset(qobject_cast<QQuickWindow *>(made));
    if (window) {
        window->resize(width, height);
    }
    return window.get();
}

void PageWindowTest::save(const QString &name)
{
    const QString dir = qEnvironmentVariable("LMS_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QTest::qWait(700); // entrance animations and remote covers
    QDir().mkpath(dir);
    EXPECT_TRUE(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

QStringList PageWindowTest::shownNotifications(QQuickItem *item)
{
    QStringList names;
    if (item == nullptr || !item->isVisible()) {
        return names;
    }
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    if (iface != nullptr && iface->role() == QAccessible::Notification) {
        names << iface->text(QAccessible::Name);
    }
    for (QQuickItem *child : item->childItems()) {
        names << shownNotifications(child);
    }
    return names;
}

QStringList PageWindowTest::visibleTexts(QQuickItem *item)
{
    QStringList texts;
    if (item == nullptr || !item->isVisible()) {
        return texts;
    }
    const QVariant text = item->property("text");
    // Buttons and input fields have a `text` property too; the type test keeps a button's label
    // from being listed twice, once for the button and once for the Text inside it.
    if (text.isValid() && item->inherits("QQuickText")) {
        texts << text.toString();
    }
    for (QQuickItem *child : item->childItems()) {
        texts << visibleTexts(child);
    }
    return texts;
}

QQuickItem *PageWindowTest::itemNamed(QQuickItem *item, const QString &name)
{
    // Depth first, the item itself included. Visibility is not asked, so unlike itemsNamed this
    // finds hidden items as well.
    if (item == nullptr || item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = itemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

namespace {

void collectNamed(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &items)
{
    if (!item->isVisible()) {
        return;
    }
    // A match does not end the descent: matches nested in it follow it in the list.
    if (item->objectName() == objectName) {
        items << item;
    }
    for (QQuickItem *child : item->childItems()) {
        collectNamed(child, objectName, items);
    }
}

} // namespace

QList<QQuickItem *> PageWindowTest::itemsNamed(const QString &objectName)
{
    QList<QQuickItem *> items;
    collectNamed(window->contentItem(), objectName, items);
    return items;
}

QString PageWindowTest::accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

QStringList PageWindowTest::accessibleNames(const QString &objectName)
{
    QStringList names;
    for (QQuickItem *item : itemsNamed(objectName)) {
        names << accessibleName(item);
    }
    return names;
}

} // namespace lms::test
