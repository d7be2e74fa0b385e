/*
 * Tests the shared QML components through small scenes in a real window. The UiKit fixture resets
 * the process-wide cache and motion setting before each test; load() wraps a QML body in a
 * right-to-left window, and item(), rootProperty() and evaluate() read results back from it. Image
 * tests pair a scene with an ImageServer and decide when each answer arrives. Keyboard tests send
 * keys to the active window, and accessibility tests call the actions a screen reader would use.
 * Tests that switch on accessibility must switch it off again, because that state belongs to the
 * process.
 */
#include "ImageServer.h"
#include "TestMain.h"
#include "TestPaths.h"
#include "kit/MotionPreference.h"
#include "kit/RemoteImageView.h"
#include "kit/ScreenReader.h"
#include "kit/UiKitText.h"
#include "records/Course.h"
#include "routing/StudentNavigation.h"
#include "storage/MediaCacheStore.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <memory>
#include <optional>

using namespace lms;
using lms::test::ImageServer;
using lms::test::solidPng;

namespace {

// The application bundles Vazirmatn as resources of the App library; load it as start-up does.
void loadBundledFonts()
{
    // SetUp() calls this before each test, but registered fonts stay for the life of the process,
    // so the flag makes later calls return at once.
    static bool loaded = false;
    if (loaded) {
        return;
    }
    loaded = true;
    const QDir fonts(QStringLiteral(":/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
}

// Gives the name a screen reader would announce. An object without an accessible interface yields
// a marker text instead of a crash, so the comparison in the test fails with a readable message.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no accessible>");
}

// Every window under test is laid out right to left as the application's window is.
class UiKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadBundledFonts();
        // The cache is shared by the whole process. A picture left from an earlier test would be
        // served from memory, and a test waiting for its request at the server would time out.
        MediaCacheStore::resetInstance();
        // A test that stopped early while motion was reduced must not change the animations of the
        // next one.
        MotionPreference::instance()->setReduced(false);
    }

    // Destroys the scene while m_engine is still alive, then runs the events that were posted
    // meanwhile, so that they do not spill over into the next test.
    void TearDown() override
    {
        m_root.reset();
        QCoreApplication::processEvents();
    }

    // `body` goes inside a 720 × 900 window; `extraImports` above it.
    QQuickWindow *load(const QByteArray &body, const QByteArray &extraImports = {})
    {
        // The body is pasted straight into the Window element. It can therefore declare properties
        // on the window, such as "property int runs: 0", which its own items reach as window.runs
        // and the test reads with rootProperty().
        const QByteArray qml
            = "import QtQuick\nimport QtQuick.Controls.Basic\nimport QtQuick.Layouts\nimport Tarnik.Ui\n" + extraImports
            + "\nWindow {\n id: window\n width: 720; height: 900; visible: true; color: LmsTheme.pageBackground\n"
              " LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true\n"
            + body + "\n}\n";
        QQmlComponent component(&m_engine);
        // The QML comes from memory; the URL serves as base address and as the file name in error
        // messages.
        component.setData(qml, QUrl(QStringLiteral("file:///uikit-test/Scene.qml")));
        // create() runs before reset() drops the former scene, so a second load() in one test has
        // both windows alive for a moment. A test that cannot bear this clears m_root first.
        m_root.reset(component.create());
        if (!m_root) {
            // Records the QML error without ending the test, because a fatal assertion cannot be
            // used in a function that returns a value. Callers have to check for null themselves.
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        auto *window = qobject_cast<QQuickWindow *>(m_root.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }

    // Finds an object by its objectName anywhere below the window. A missing one is recorded as a
    // failure and returned as null, and the test goes on, so a caller that uses the result at once
    // depends on the name being in the scene.
    template <typename T = QQuickItem> T *item(const char *name) const
    {
        T *found = m_root ? m_root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Needs a scene that loaded: m_root is used without a null check.
    [[nodiscard]] QVariant rootProperty(const char *name) const { return m_root->property(name); }

    // Evaluates a QML expression by making it the value of a property on a throwaway object. It
    // uses the same engine as the scene, so singletons such as LmsTheme are the ones the scene
    // sees. An expression that does not compile adds a failure and gives an invalid QVariant.
    QVariant evaluate(const QString &expression)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Tarnik.Ui\nQtObject { property var value: " + expression.toUtf8()
                              + " }\n",
                          QUrl(QStringLiteral("file:///uikit-test/Expression.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return {};
        }
        // The QVariant is taken out before the temporary object is destroyed on return.
        return object->property("value");
    }

    // Gives the target the keyboard focus as Tab would and sends one key press and release to the
    // window, which passes it to the focused item. The reason matters, since controls show their
    // focus ring for keyboard focus. A failed ASSERT here only leaves this helper; the calling
    // test carries on.
    void pressKey(QQuickWindow *window, QQuickItem *target, Qt::Key key)
    {
        // Key events reach the focused item only in an active window, so activation has to be
        // requested and awaited first.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        target->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasActiveFocus());
        QTest::keyClick(window, key);
    }

    // Declared before m_root, so that it is destroyed after it; the scene must not outlive its
    // engine.
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
};

// Typing as a keyboard does it, one character per key press, Persian digits included.
void typeText(QQuickWindow *window, const QString &text)
{
    // Goes through the text one UTF-16 unit at a time, which fits digits and letters. A character
    // outside the basic plane would be split into two events.
    for (const QChar ch : text) {
        // The key code is left unknown because the character travels in the event's text. That
        // lets one loop send Persian digits, which have no key code of their own here.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &release);
    }
}

// Collects the texts a user can see, depth first and in the order of the child items. A hidden
// item ends the walk for its whole subtree, which lets tests show that a label is gone while a
// button is busy.
QStringList visibleTexts(QQuickItem *item)
{
    QStringList texts;
    if (item == nullptr || !item->isVisible()) {
        return texts;
    }
    const QVariant text = item->property("text");
    // Buttons and other controls have a "text" property as well, so without the class check a
    // label would be listed twice: once for the control and once for the Text inside it.
    if (text.isValid() && !text.toString().isEmpty() && item->inherits("QQuickText")) {
        texts << text.toString();
    }
    for (QQuickItem *child : item->childItems()) {
        texts << visibleTexts(child);
    }
    return texts;
}

} // namespace

TEST_F(UiKit, ThemeCarriesTheColourSchemeAndVazirmatnEverywhere)
{
    EXPECT_EQ(evaluate(QStringLiteral("LmsTheme.primary")).value<QColor>(), QColor(0x12, 0x94, 0xF2));
    EXPECT_EQ(evaluate(QStringLiteral("LmsTheme.error")).value<QColor>(), QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(evaluate(QStringLiteral("LmsTheme.pageBackground")).value<QColor>(), QColor(0xEF, 0xF1, 0xF6));
    EXPECT_EQ(evaluate(QStringLiteral("LmsTheme.cardShadowColor")).value<QColor>(), QColor(0, 0, 0, 0x14));
    // Only the alpha is compared, because the colour parts of a fully transparent colour cannot be
    // seen.
    EXPECT_EQ(evaluate(QStringLiteral("LmsTheme.surfaceTint")).value<QColor>().alpha(), 0);
    const char *styles[] = {"displayLarge",  "displayMedium", "displaySmall", "headlineLarge", "headlineMedium",
                            "headlineSmall", "titleLarge",    "titleMedium",  "titleSmall",    "bodyLarge",
                            "bodyMedium",    "bodySmall",     "labelLarge",   "labelMedium",   "labelSmall"};
    for (const char *style : styles) {
        const QFont font = evaluate(QStringLiteral("LmsTheme.") + QLatin1String(style)).value<QFont>();
        EXPECT_EQ(font.family(), QStringLiteral("Vazirmatn")) << style;
        // QFont reports a pixel size of -1 when the size was given in points, so this also
        // requires each style to be sized in pixels.
        EXPECT_GT(font.pixelSize(), 0) << style;
    }
    // font.family() above only repeats the requested name. This line shows that the family is
    // really registered, so that the styles do not fall back to a system font.
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Vazirmatn")));
}

TEST_F(UiKit, FormatsAreReachableFromQml)
{
    EXPECT_EQ(evaluate(QStringLiteral("TomanFormat.labeled(1500000)")).toString(), QStringLiteral("1,500,000 تومان"));
    EXPECT_EQ(evaluate(QStringLiteral("TomanFormat.grouped(-2500)")).toString(), QStringLiteral("-2,500"));
    EXPECT_EQ(evaluate(QStringLiteral("JalaliFormat.fromIso(\"\")")).toString(), QStringLiteral("—"));
    // Both an empty string and a JavaScript null have to arrive as "no date" and give the dash,
    // while the unreadable "abc" below is shown as it is.
    EXPECT_EQ(evaluate(QStringLiteral("JalaliFormat.fromIso(null)")).toString(), QStringLiteral("—"));
    EXPECT_EQ(evaluate(QStringLiteral("JalaliFormat.fromIso(\"abc\")")).toString(), QStringLiteral("abc"));
    // JavaScript counts months from 0, so month 6 is July, and month 2 in the next check is March.
    // The second date is the first day of 1404.
    EXPECT_EQ(evaluate(QStringLiteral("JalaliFormat.day(new Date(2024, 6, 30, 14, 7))")).toString(),
              QStringLiteral("1403/05/09"));
    EXPECT_EQ(evaluate(QStringLiteral("JalaliFormat.fromDateTime(new Date(2025, 2, 21, 0, 5)).year")).toInt(), 1404);
    // QML sees the result as an object with the fields text and caret, which is why it is read
    // back as a map.
    const QVariantMap edit = evaluate(QStringLiteral("AsciiDigitFormatter.apply(\"۰۹۱۲ abc\")")).toMap();
    EXPECT_EQ(edit.value(QStringLiteral("text")).toString(), QStringLiteral("0912"));
    EXPECT_EQ(edit.value(QStringLiteral("caret")).toInt(), 4);
}

TEST_F(UiKit, PageStatesShowTheirTexts)
{
    QQuickWindow *window = load(R"(
        Column {
            anchors.fill: parent
            PageBodyLoading { objectName: "loading"; width: parent.width; height: 200 }
            EmptyState { objectName: "empty"; width: parent.width; message: "هنوز دوره‌ای نخریده‌اید" }
            AppErrorText { objectName: "error"; width: parent.width; message: "اتصال به سرور برقرار نشد." }
        })");
    ASSERT_NE(window, nullptr);

    QQuickItem *loading = item("loading");
    // The whole list is compared, so an extra visible text in the block would fail here, too.
    EXPECT_EQ(visibleTexts(loading), QStringList{QStringLiteral("در حال بارگذاری…")});
    EXPECT_EQ(accessibleName(loading), QStringLiteral("در حال بارگذاری…"));
    // The entrance runs once from 0.88 to 1 and leaves the block in place, fully opaque.
    EXPECT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(loading->property("entrance").toReal(), 1.0); }));

    EXPECT_EQ(visibleTexts(item("empty")),
              QStringList{QStringLiteral("هنوز دوره‌ای نخریده‌اید")});
    EXPECT_EQ(accessibleName(item("empty")), QStringLiteral("هنوز دوره‌ای نخریده‌اید"));

    // The error sentence can be selected and copied, not edited.
    QQuickItem *error = item("error");
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("اتصال به سرور برقرار نشد."));
    EXPECT_TRUE(error->property("readOnly").toBool());
    EXPECT_TRUE(error->property("selectByMouse").toBool());
    // Called by name because the item is held as a plain QQuickItem, which has no selectAll(). The
    // selected text then has to equal the whole message.
    QMetaObject::invokeMethod(error, "selectAll");
    EXPECT_EQ(error->property("selectedText").toString(), QStringLiteral("اتصال به سرور برقرار نشد."));
    EXPECT_EQ(error->property("color").value<QColor>(), QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(error->property("font").value<QFont>().family(), QStringLiteral("Vazirmatn"));
}

TEST_F(UiKit, PrimaryButtonRunsItsActionFromKeyboardAndStopsWhileLoading)
{
    QQuickWindow *window = load(R"(
        property int runs: 0
        property bool busy: false
        property bool withAction: true
        Column {
            width: 400
            PrimaryButton {
                objectName: "button"
                text: "ورود"
                loading: window.busy
                callback: window.withAction ? function() { window.runs++ } : null
            }
        })");
    ASSERT_NE(window, nullptr);
    QQuickItem *button = item("button");
    EXPECT_EQ(accessibleName(button), QStringLiteral("ورود"));
    EXPECT_EQ(button->width(), 400);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(visibleTexts(button), QStringList{QStringLiteral("ورود")});

    // Two different keys, one action each: the count of 2 below would also reveal a key that fires
    // twice or not at all.
    pressKey(window, button, Qt::Key_Space);
    pressKey(window, button, Qt::Key_Return);
    EXPECT_EQ(rootProperty("runs").toInt(), 2);

    m_root->setProperty("busy", true);
    // Read directly after the property is set, without running the event loop, because the
    // bindings from window.busy to the button update at once.
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(visibleTexts(button).isEmpty()); // the spinner stands in for the label
    m_root->setProperty("busy", false);
    // A null callback disables the button just as loading does, but the label stays visible, as
    // there is nothing to wait for.
    m_root->setProperty("withAction", false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(visibleTexts(button), QStringList{QStringLiteral("ورود")});
}

TEST_F(UiKit, SweepBorderButtonTurnsUnlessStaticOrMotionIsReduced)
{
    QQuickWindow *window = load(R"(
        property int runs: 0
        Column {
            width: 400
            SweepBorderButton {
                objectName: "sweep"
                text: "پرداخت آنلاین"
                callback: function() { window.runs++ }
            }
        })");
    ASSERT_NE(window, nullptr);
    QQuickItem *button = item("sweep");
    EXPECT_EQ(accessibleName(button), QStringLiteral("پرداخت آنلاین"));
    EXPECT_EQ(button->height(), 48);
    EXPECT_EQ(button->width(), 400);
    // The border turns from the start, because neither staticBorder nor reduced motion is set.
    EXPECT_TRUE(button->property("sweeping").toBool());

    button->setProperty("staticBorder", true);
    EXPECT_FALSE(button->property("sweeping").toBool());
    // A border at rest is not left where the animation happened to stop: it returns to the fixed
    // position 0.08. The check with reduced motion below expects the same value.
    EXPECT_DOUBLE_EQ(button->property("sweep").toReal(), 0.08);
    button->setProperty("staticBorder", false);
    EXPECT_TRUE(button->property("sweeping").toBool());

    // The setting is changed while the button is on screen, so the test also shows that existing
    // controls follow it, both when it is switched on and when it is switched off again.
    MotionPreference::instance()->setReduced(true);
    EXPECT_TRUE(evaluate(QStringLiteral("MotionPreference.reduced")).toBool());
    EXPECT_TRUE(evaluate(QStringLiteral("LmsTheme.reduceMotion")).toBool());
    EXPECT_FALSE(button->property("sweeping").toBool());
    EXPECT_DOUBLE_EQ(button->property("sweep").toReal(), 0.08);
    MotionPreference::instance()->setReduced(false);
    EXPECT_TRUE(button->property("sweeping").toBool());

    // Key_Enter is the key on the number pad, distinct from Key_Return, and it has to run the
    // action as well.
    pressKey(window, button, Qt::Key_Enter);
    EXPECT_EQ(rootProperty("runs").toInt(), 1);

    button->setProperty("busy", true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(visibleTexts(button).isEmpty());
}

TEST_F(UiKit, AvatarShowsFirstGraphemeOrPicture)
{
    ImageServer server;
    QQuickWindow *window = load(R"(
        Row {
            LmsAvatar { objectName: "blank"; radius: 20 }
            LmsAvatar { objectName: "named"; name: "زهرا کریمی"; radius: 20 }
            LmsAvatar { objectName: "emoji"; name: "👍🏽 تیم"; radius: 20 }
            LmsAvatar { objectName: "picture"; name: "زهرا"; radius: 24 }
        })");
    ASSERT_NE(window, nullptr);
    // An avatar without a name shows a question mark instead of an empty circle.
    EXPECT_EQ(item("blank")->property("initial").toString(), QStringLiteral("?"));
    EXPECT_EQ(visibleTexts(item("named")), QStringList{QStringLiteral("ز")});
    EXPECT_EQ(accessibleName(item("named")), QStringLiteral("زهرا کریمی"));
    // The thumb and its skin tone are two code points and four UTF-16 units but one visible
    // character. Taking only the first QChar would cut the emoji apart.
    EXPECT_EQ(item("emoji")->property("initial").toString(), QStringLiteral("👍🏽"));

    QQuickItem *avatar = item("picture");
    avatar->setProperty("url", server.url(QStringLiteral("/a.png")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QStringLiteral("/a.png")); }));
    // The initial is already hidden while the picture is still on its way, before the server has
    // answered.
    EXPECT_TRUE(visibleTexts(avatar).isEmpty());
    server.answer(QStringLiteral("/a.png"), 200, solidPng(Qt::red));
    auto *first = avatar->findChild<RemoteImageView *>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->hasImage(); }));
    EXPECT_EQ(first->radius(), 24);

    // A new URL builds a new image rather than reusing the one shown.
    const QPointer<RemoteImageView> old(first);
    avatar->setProperty("url", server.url(QStringLiteral("/b.png")));
    // A QPointer turns null when its object is destroyed, so this waits until the old image item
    // is really gone. Only then can findChild() below return nothing but the new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return old.isNull(); }));
    auto *second = avatar->findChild<RemoteImageView *>();
    ASSERT_NE(second, nullptr);
    // The server still holds the request for /b.png, so a picture here could only be the old one
    // carried over.
    EXPECT_FALSE(second->hasImage());
}

TEST_F(UiKit, RemoteImageShowsBytesOrFallsBackAndNeverShowsAnOlderAnswer)
{
    ImageServer server;
    QQuickWindow *window = load(R"(
        OpaqueRemoteImage { objectName: "image"; width: 160; height: 90; background: "#D7EEFF" })");
    ASSERT_NE(window, nullptr);
    // The QML type wraps the C++ view, so the tests look for the RemoteImageView below the named
    // item and read its state directly.
    auto *view = item("image")->findChild<RemoteImageView *>();
    ASSERT_NE(view, nullptr);
    // No URL: the fallback, and no request.
    EXPECT_TRUE(view->showsFallback());

    const QString a = server.url(QStringLiteral("/a.png"));
    const QString b = server.url(QStringLiteral("/b.png"));
    view->setUrl(a);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QStringLiteral("/a.png")); }));
    EXPECT_FALSE(view->showsFallback()); // plain background while loading
    EXPECT_TRUE(view->loading());
    EXPECT_EQ(server.acceptHeaders().value(QStringLiteral("/a.png")), QByteArray("image/*,*/*"));

    // The address changes while the request for /a.png is still unanswered. Both requests now wait
    // at the server, and the test answers them in reverse order.
    view->setUrl(b);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QStringLiteral("/b.png")); }));
    server.answer(QStringLiteral("/b.png"), 200, solidPng(Qt::blue));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->hasImage(); }));
    EXPECT_EQ(view->image().pixelColor(4, 4), QColor(Qt::blue));

    // The first URL's answer arrives late: it fills the cache but never reaches the screen.
    server.answer(QStringLiteral("/a.png"), 200, solidPng(Qt::red));
    // The cached bytes are the sign that the late answer has been handled. Without this wait the
    // colour check below could pass merely because the red picture had not arrived yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return MediaCacheStore::instance().readMemory(a).has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->image().pixelColor(4, 4), QColor(Qt::blue));
    EXPECT_FALSE(view->loading());

    // Back to the first URL: its bytes come from memory at once, without a request.
    const qsizetype requestsBefore = server.requests().size();
    view->setUrl(a);
    // There is no wait before this check: a picture found in memory has to be in place as soon as
    // setUrl() returns.
    EXPECT_EQ(view->image().pixelColor(4, 4), QColor(Qt::red));
    // Lets queued events run before the requests are counted, so that a request sent by mistake
    // has a chance to show up.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), requestsBefore);

    // The window shows the picture over the background, cropped to fill.
    const QImage shot = window->grabWindow();
    // The point (80, 45) is the middle of the 160 × 90 item, turned into window coordinates to
    // look it up in the grabbed picture.
    const QPointF centre = view->mapToScene(QPointF(80, 45));
    EXPECT_EQ(shot.pixelColor(centre.toPoint()), QColor(Qt::red));
}

// A picture is decoded only as large as it covers its item, again larger when the item grows
// past that, and never larger than it is.
TEST_F(UiKit, RemoteImageIsDecodedAtTheSizeItCovers)
{
    ImageServer server;
    QQuickWindow *window = load(R"(
        OpaqueRemoteImage { objectName: "image"; width: 160; height: 90 })");
    ASSERT_NE(window, nullptr);
    QQuickItem *frame = item("image");
    auto *view = frame->findChild<RemoteImageView *>();
    ASSERT_NE(view, nullptr);
    // Decoded sizes are in device pixels while item sizes are in logical ones, so the expected
    // sizes are multiplied by the window's ratio and rounded up.
    const qreal ratio = window->effectiveDevicePixelRatio();
    const auto pixels = [ratio](int width, int height) { return QSize(qCeil(width * ratio), qCeil(height * ratio)); };

    view->setUrl(server.url(QStringLiteral("/wide.png")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QStringLiteral("/wide.png")); }));
    // At a ratio of 1, covering 160 × 90 needs a scale of max(160/1600, 90/600) = 0.15, so the
    // picture is decoded at 240 × 90 instead of 1600 × 600.
    server.answer(QStringLiteral("/wide.png"), 200, solidPng(Qt::blue, 1600, 600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasImage(); }));
    // 1600x600 covering 160x90: the height decides.
    EXPECT_EQ(view->image().size(), QSize(1600, 600).scaled(pixels(160, 90), Qt::KeepAspectRatioByExpanding));

    // Doubling the item doubles the scale to 0.3 and the decoded size to 480 × 180 at a ratio of
    // 1. The size is checked with no wait, so the new decoding happens within the resize.
    frame->setSize(QSizeF(320, 180));
    EXPECT_EQ(view->image().size(), QSize(1600, 600).scaled(pixels(320, 180), Qt::KeepAspectRatioByExpanding));
    const QSize grown = view->image().size();
    frame->setSize(QSizeF(100, 50));
    EXPECT_EQ(view->image().size(), grown) << "shrinking keeps the sharper picture";
    EXPECT_EQ(view->image().pixelColor(2, 2), QColor(Qt::blue));

    // A picture smaller than its item is decoded as it is.
    frame->setSize(QSizeF(160, 90));
    view->setUrl(server.url(QStringLiteral("/small.png")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QStringLiteral("/small.png")); }));
    server.answer(QStringLiteral("/small.png"), 200, solidPng(Qt::red, 40, 20));
    // Waits for the size and not for hasImage(), which could still be true for the blue picture
    // shown before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->image().size() == QSize(40, 20); }));
    // The item is now far larger than the 40 × 20 picture. Decoding it larger would only cost
    // memory, so the size has to stay the same.
    frame->setSize(QSizeF(640, 360));
    EXPECT_EQ(view->image().size(), QSize(40, 20));
}

TEST_F(UiKit, RemoteImageFailuresTurnIntoTheFallback)
{
    ImageServer server;
    QQuickWindow *window = load(R"(
        Row {
            OpaqueRemoteImage { objectName: "missing"; width: 96; height: 54 }
            OpaqueRemoteImage { objectName: "empty"; width: 96; height: 54 }
            OpaqueRemoteImage { objectName: "garbage"; width: 96; height: 54 }
        })");
    ASSERT_NE(window, nullptr);
    struct Case {
        const char *name;
        const char *path;
        int status;
        QByteArray body;
        const char *error;
    };
    // Covers three ways to end without a picture: an HTTP error, a success without a body and a
    // success whose bytes cannot be decoded. The last one keeps an empty error text, since the
    // transfer itself did not fail.
    const Case cases[] = {
        {"missing", "/missing.png", 404, "not here", "HTTP 404"},
        {"empty", "/empty.png", 200, QByteArray(), "empty body"},
        // Bytes that are no picture: shown as the fallback, though the load itself worked.
        {"garbage", "/garbage.png", 200, "definitely not a picture", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *view = item(c.name)->findChild<RemoteImageView *>();
        ASSERT_NE(view, nullptr);
        view->setUrl(server.url(QString::fromLatin1(c.path)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QString::fromLatin1(c.path)); }));
        // While the request is waiting the view shows its plain background; the fallback may
        // appear only once the load has ended.
        EXPECT_FALSE(view->showsFallback());
        server.answer(QString::fromLatin1(c.path), c.status, c.body);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->loading(); }));
        EXPECT_TRUE(view->showsFallback());
        EXPECT_FALSE(view->hasImage());
        EXPECT_EQ(view->error(), QString::fromLatin1(c.error));
        // The QML wrapper has to pass the state on, because the frames around it read it from
        // there.
        EXPECT_TRUE(item(c.name)->property("showsFallback").toBool());
    }
}

TEST_F(UiKit, RemoteImageFetchesOnlyWebAddresses)
{
    // A picture file on this computer, named by a server-supplied address, is never read.
    const QString localFile = QDir(lms::test::homeDir()).filePath(QStringLiteral("secret.png"));
    // The file holds a real picture that could be decoded, so an empty view below means that the
    // address was refused, not that the bytes were bad.
    QFile file(localFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(solidPng(Qt::red));
    file.close();

    QQuickWindow *window = load(R"(
        OpaqueRemoteImage { objectName: "image"; width: 96; height: 54 })");
    ASSERT_NE(window, nullptr);
    auto *view = item("image")->findChild<RemoteImageView *>();
    // Three schemes that a general URL loader might accept: a local file, a bundled resource and
    // inline data. Each has to end in the fallback with the same error text.
    for (const QString &url : {QUrl::fromLocalFile(localFile).toString(), QStringLiteral("qrc:/fonts/x.png"),
                               QStringLiteral("data:image/png;base64,AAAA")}) {
        SCOPED_TRACE(url.toStdString());
        view->setUrl(url);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->loading(); }));
        EXPECT_FALSE(view->hasImage());
        EXPECT_TRUE(view->showsFallback());
        EXPECT_EQ(view->error(), QStringLiteral("unsupported image address"));
    }
}

TEST_F(UiKit, ImagesOfOneUrlShareOneDownload)
{
    ImageServer server;
    const QString url = server.url(QStringLiteral("/cover.png"));
    QQuickWindow *window = load(R"(
        property string coverUrl: ""
        Column {
            CourseCoverFrame { objectName: "first"; width: 320; url: window.coverUrl }
            CourseCoverFrame { objectName: "second"; width: 160; url: window.coverUrl }
        })");
    ASSERT_NE(window, nullptr);
    // The frame sets its own height from its width at 16:9, so a width of 320 gives 180.
    EXPECT_EQ(item("first")->height(), 180);
    // Both frames are bound to this one property, so they ask for the same address at nearly the
    // same moment, before a first download could have filled the cache.
    m_root->setProperty("coverUrl", url);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPending(QStringLiteral("/cover.png")); }));
    // A single answer has to serve both frames. If the second had sent a request of its own, it
    // would show up in the exact list of requests at the end.
    server.answer(QStringLiteral("/cover.png"), 200, solidPng(Qt::green));
    auto *first = item("first")->findChild<RemoteImageView *>();
    auto *second = item("second")->findChild<RemoteImageView *>();
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->hasImage() && second->hasImage(); }));
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("/cover.png")});
}

TEST_F(UiKit, FramesWithoutPictureShowTheirOwnContent)
{
    QQuickWindow *window = load(R"(
        Column {
            CourseCoverFrame { objectName: "cover"; width: 320 }
            LessonThumbFrame {
                objectName: "thumb"
                fallback: Rectangle { objectName: "own"; color: "#1294F2"; Text { anchors.centerIn: parent; text: "3" } }
            }
        })");
    ASSERT_NE(window, nullptr);
    // The image view exists even without an address but is hidden, which leaves the frame's own
    // content uncovered.
    EXPECT_EQ(item("cover")->findChild<RemoteImageView *>()->isVisible(), false);
    QQuickItem *thumb = item("thumb");
    EXPECT_EQ(thumb->size(), QSizeF(96, 54));
    // The text comes from the item passed as fallback, which shows that the frame displays it in
    // place of a picture.
    EXPECT_EQ(visibleTexts(thumb), QStringList{QStringLiteral("3")});
}

TEST_F(UiKit, ProgressBarClampsItsPercent)
{
    QQuickWindow *window = load(R"(
        Column {
            width: 300
            CourseProgressBar { objectName: "under"; width: 300; percent: -5 }
            CourseProgressBar { objectName: "half"; width: 300; percent: 50 }
            CourseProgressBar { objectName: "over"; width: 300; percent: 130; barHeight: 3 }
        })");
    ASSERT_NE(window, nullptr);
    // The bar turns a percentage into a share from 0 to 1: -5 becomes 0.0, 50 becomes 0.5 and 130
    // becomes 1.0, so the fill cannot leave the track on either side.
    EXPECT_DOUBLE_EQ(item("under")->property("value").toReal(), 0.0);
    EXPECT_DOUBLE_EQ(item("half")->property("value").toReal(), 0.5);
    EXPECT_DOUBLE_EQ(item("over")->property("value").toReal(), 1.0);
    EXPECT_EQ(item("over")->height(), 3);
    const QImage shot = window->grabWindow();
    // Right to left: the fill starts at the right edge.
    const QPoint halfStart = item("half")->mapToScene(QPointF(295, 4)).toPoint();
    // In the mirrored bar of width 300 at 50 percent, the right half is filled. So x = 295 shows
    // the primary colour and x = 5 shows the empty track.
    const QPoint halfEnd = item("half")->mapToScene(QPointF(5, 4)).toPoint();
    EXPECT_EQ(shot.pixelColor(halfStart), QColor(0x12, 0x94, 0xF2));
    EXPECT_EQ(shot.pixelColor(halfEnd), QColor(0xEF, 0xF1, 0xF6));
}

namespace {

// The rectangle covered by pixels that differ from `background`.
QRect inkBounds(const QImage &image, const QRect &area, const QColor &background)
{
    // Starts as a null rectangle, which adds nothing when united with another one. If no pixel
    // differs enough, the result stays empty, and callers can test for that.
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Adds up the differences of the three channels and counts a pixel only above 60. A
            // faint edge that differs by 20 in each channel gives exactly 60 and is still taken as
            // background.
            if (qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green())
                    + qAbs(pixel.blue() - background.blue())
                > 60) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace

// The selected sidebar entry draws its icon filled; no part of the drawing may vanish into the
// tile's background (a headset's band once did, leaving two dots).
TEST_F(UiKit, FilledSidebarIconsKeepTheirWholeDrawing)
{
    // Writes each icon twice, outlined and filled, and names the two "<icon>-false" and
    // "<icon>-true". The ink lambda below builds the same names to find them again.
    QByteArray rows;
    for (const StudentDestination &entry : studentDestinations(false)) {
        for (const bool filled : {false, true}) {
            rows += QStringLiteral("LmsIcon { objectName: \"%1-%2\"; name: \"%1\"; size: 48; filled: %2;"
                                   " color: \"white\"; cutColor: window.tile }\n")
                        .arg(entry.icon, filled ? QStringLiteral("true") : QStringLiteral("false"))
                        .toUtf8();
        }
    }
    // The rectangle behind the icons and their cutColor use the same tile colour, so a part cut
    // out of a filled icon looks like background in the grabbed picture.
    QQuickWindow *window = load("readonly property color tile: LmsTheme.primary\n"
                                "Rectangle { anchors.fill: parent; color: window.tile }\n"
                                "Grid { x: 20; y: 20; columns: 2; spacing: 16\n"
                                + rows + "}");
    ASSERT_NE(window, nullptr);
    const QImage shot = window->grabWindow();
    const QColor tile = rootProperty("tile").value<QColor>();
    if (const QString dir = qEnvironmentVariable("LMS_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/sidebar-icons.png")));
    }
    const qreal ratio = window->effectiveDevicePixelRatio();
    for (const StudentDestination &entry : studentDestinations(false)) {
        SCOPED_TRACE(entry.icon.toStdString());
        // The ink of one form, relative to its own icon's corner.
        const auto ink = [&](const char *form) {
            QQuickItem *icon = item((entry.icon + QLatin1Char('-') + QLatin1String(form)).toUtf8().constData());
            const QRectF scene = icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height()));
            // The grab is read in device pixels, so the icon's rectangle in the scene is scaled by
            // the ratio before its pixels are searched.
            const QRect area((scene.topLeft() * ratio).toPoint(), (scene.size() * ratio).toSize());
            // Moved to the icon's own corner, so that the two forms can be compared although they
            // stand in different cells of the grid.
            return inkBounds(shot, area, tile).translated(-area.topLeft());
        };
        const QRect outline = ink("false");
        const QRect filled = ink("true");
        // An icon that drew nothing at all is caught here, before its bounds are used for the
        // comparison.
        ASSERT_FALSE(outline.isEmpty());
        const int slack = qCeil(2 * ratio);
        // The check goes one way: the filled form has to reach as far as the outline on each side,
        // give or take two logical pixels, but it may be larger. A filled form that lost its outer
        // part has smaller bounds and fails.
        EXPECT_TRUE(filled.adjusted(-slack, -slack, slack, slack).contains(outline))
            << "outline " << outline.x() << ',' << outline.y() << ' ' << outline.width() << 'x' << outline.height()
            << ", filled " << filled.x() << ',' << filled.y() << ' ' << filled.width() << 'x' << filled.height();
    }
}

namespace {

// The display values a view model hands the shared components, written into the scene as a JS
// object literal in parentheses.
QByteArray jsLiteral(const QVariantMap &values)
{
    // JSON is valid as a JavaScript expression, but a leading brace would be read as the start of
    // a block. The parentheses make it an object, and a member can follow directly, as in
    // "(…).mark".
    return '(' + QJsonDocument(QJsonObject::fromVariantMap(values)).toJson(QJsonDocument::Compact) + ')';
}

// Takes the path of the real data: the JSON is parsed into a Lesson, lessonMarkMap() derives the
// display values, and these are written into the scene. The test thus covers the mapping and the
// component together.
QByteArray trailingMark(const char *name, const char *lessonJson, bool playable)
{
    const QVariantMap mark = UiKitText::lessonMarkMap(Lesson::fromJson(Json::parse(lessonJson)), playable);
    return QByteArray("LessonProgressTrailing { objectName: \"") + name + "\"; mark: " + jsLiteral(mark)
        + ".mark; percentLabel: " + jsLiteral(mark) + ".percentLabel }\n";
}

// Does the same for a whole course. With an action, the QML counts in window.continued, so the
// scene has to declare that property; without one, continueAction is left unset.
QByteArray progressSummary(const char *name, const char *courseJson, bool withAction)
{
    const QVariantMap summary = UiKitText::summaryMap(Course::fromJson(Json::parse(courseJson)));
    return QByteArray("CourseProgressSummary { objectName: \"") + name + "\"; summary: " + jsLiteral(summary)
        + (withAction ? "; continueAction: function() { window.continued++ }" : "") + " }\n";
}

} // namespace

TEST_F(UiKit, LessonTrailingMarks)
{
    // The rows show which rule wins. The finished lesson has a position of 100 seconds but is
    // still marked completed, and the locked one has the same position but cannot be played. Only
    // "resume" is both open and begun: 240 of 600 seconds are 40 percent.
    QQuickWindow *window = load(
        "Row {\n"
        + trailingMark("done", R"({"id": 1, "title": "الف", "is_completed": true, "duration_seconds": 600,
                                       "position_seconds": 100})",
                       true)
        + trailingMark("locked", R"({"id": 2, "title": "ب", "duration_seconds": 600, "position_seconds": 100})", false)
        + trailingMark("fresh", R"({"id": 3, "title": "پ", "duration_seconds": 600, "position_seconds": 0})", true)
        + trailingMark("resume", R"({"id": 4, "title": "ت", "duration_seconds": 600, "position_seconds": 240})", true)
        + "}");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(item("done")->property("mark").toString(), QStringLiteral("completed"));
    EXPECT_EQ(item("locked")->property("mark").toString(), QStringLiteral("locked"));
    EXPECT_EQ(item("fresh")->property("mark").toString(), QStringLiteral("play"));
    EXPECT_EQ(item("resume")->property("mark").toString(), QStringLiteral("resume"));
    EXPECT_EQ(visibleTexts(item("resume")), QStringList{QStringLiteral("40٪")});
    EXPECT_TRUE(visibleTexts(item("fresh")).isEmpty());
}

TEST_F(UiKit, CourseProgressSummaryShowsProgressAndContinues)
{
    QQuickWindow *window = load(
        "property int continued: 0\nColumn {\n width: 420\n"
        + progressSummary("summary", R"({"id": 1, "title": "پایتون", "has_purchase": true, "lesson_count": 2,
            "completed_lesson_count": 1, "progress_percent": 50, "continue_lesson_id": 12,
            "continue_lesson_title": "نصب ابزارها", "continue_position_seconds": 5,
            "fasls": [{"id": 1, "title": "فصل", "lessons": [
                {"id": 11, "title": "مقدمه", "has_video": true, "is_unlocked": true, "is_completed": true},
                {"id": 12, "title": "نصب ابزارها", "has_video": true, "is_unlocked": true}]}]})",
                          true)
        + progressSummary("noLessons", R"({"id": 2, "title": "خالی", "has_purchase": true, "lesson_count": 0})", false)
        + progressSummary("notOwned", R"({"id": 3, "title": "نخریده", "has_purchase": false, "lesson_count": 4})",
                          false)
        + "}");
    ASSERT_NE(window, nullptr);
    QQuickItem *summary = item("summary");
    // The exact list fixes the order as well as the wording. The line "1 از 2" comes from the two
    // lesson counts, and the position of 5 seconds is written as 0:05.
    EXPECT_EQ(visibleTexts(summary),
              (QStringList{QStringLiteral("پیشرفت دوره"), QStringLiteral("50٪"), QStringLiteral("50٪ · 1 از 2 جلسه"),
                           QStringLiteral("ادامه از 0:05 · نصب ابزارها"), QStringLiteral("ادامه دوره")}));
    // A bought course without lessons and a course that is not owned both hide the summary. The
    // implicit height of 0 means that the hidden summary leaves no gap in a column.
    EXPECT_FALSE(item("noLessons")->isVisible());
    EXPECT_EQ(item("noLessons")->implicitHeight(), 0);
    EXPECT_FALSE(item("notOwned")->isVisible());

    // The button is created inside the component and the scene gives it no objectName, so it is
    // found by its class.
    QQuickItem *button = nullptr;
    for (QQuickItem *candidate : summary->findChildren<QQuickItem *>()) {
        if (candidate->inherits("QQuickButton")) {
            button = candidate;
        }
    }
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(accessibleName(button), QStringLiteral("ادامه دوره"));
    pressKey(window, button, Qt::Key_Return);
    EXPECT_EQ(rootProperty("continued").toInt(), 1);
}

TEST_F(UiKit, SnackBarShowsForFourSecondsUnlessTold)
{
    QQuickWindow *window = load(R"(
        LmsSnackBar { objectName: "snack" })");
    ASSERT_NE(window, nullptr);
    auto *snack = m_root->findChild<QObject *>(QStringLiteral("snack"));
    ASSERT_NE(snack, nullptr);
    // Functions declared in QML without types take their arguments as QVariant, so both are
    // wrapped that way; otherwise the call would not find the function.
    QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, QStringLiteral("یادداشت ذخیره شد")), Q_ARG(QVariant, 0));
    // Either state is enough, because a popup can be visible while its opening transition is still
    // running and not yet count as opened.
    EXPECT_TRUE(snack->property("opened").toBool() || snack->property("visible").toBool());
    EXPECT_EQ(snack->property("message").toString(), QStringLiteral("یادداشت ذخیره شد"));
    // A duration of 0 stands for the default of 4000 ms, while the 1500 passed below is used as it
    // is.
    EXPECT_EQ(snack->property("duration").toInt(), 4000);
    // Called while the first message is still up: the new text and duration have to replace the
    // old ones at once.
    QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, QStringLiteral("کپی شد")), Q_ARG(QVariant, 1500));
    EXPECT_EQ(snack->property("message").toString(), QStringLiteral("کپی شد"));
    EXPECT_EQ(snack->property("duration").toInt(), 1500);
}

TEST_F(UiKit, DigitFieldKeepsAsciiDigitsWithTheCaretAtTheEnd)
{
    QQuickWindow *window = load(R"(
        Column {
            width: 320
            LmsTextField { objectName: "mobile"; width: 320; label: "شماره موبایل"; digitsOnly: true }
            LmsTextField { objectName: "name"; width: 320; label: "نام" }
        })");
    ASSERT_NE(window, nullptr);
    QQuickItem *mobile = item("mobile");
    EXPECT_EQ(accessibleName(mobile), QStringLiteral("شماره موبایل"));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    mobile->forceActiveFocus();
    // Nine characters are typed, of which the four Persian digits are turned into ASCII, while the
    // space and the letters are dropped. The field is left with "0912" and the caret at 4.
    typeText(window, QStringLiteral("۰۹۱۲ abc"));
    EXPECT_EQ(mobile->property("text").toString(), QStringLiteral("0912"));
    EXPECT_EQ(mobile->property("cursorPosition").toInt(), 4);

    // Typed into the middle: still digits only, and the caret goes to the end.
    mobile->setProperty("cursorPosition", 2);
    // With the caret after "09", the digit goes in between and gives "09312", and the caret jumps
    // to the end at 5. The "x" that follows is then dropped without changing the text.
    typeText(window, QStringLiteral("٣x"));
    EXPECT_EQ(mobile->property("text").toString(), QStringLiteral("09312"));
    EXPECT_EQ(mobile->property("cursorPosition").toInt(), 5);
    // Rewriting the text must not leave a part of it selected, or the next key would replace that
    // part.
    EXPECT_TRUE(mobile->property("selectedText").toString().isEmpty());

    // Other fields take any text.
    QQuickItem *name = item("name");
    name->forceActiveFocus();
    // The field without digitsOnly keeps letters, the space and the Persian digit exactly as
    // typed.
    typeText(window, QStringLiteral("Ali ۱"));
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Ali ۱"));
}

TEST_F(UiKit, SwitchTogglesFromKeyboard)
{
    QQuickWindow *window = load(R"(
        LmsSwitch { objectName: "toggle"; text: "قفل خودکار" })");
    ASSERT_NE(window, nullptr);
    QQuickItem *toggle = item("toggle");
    EXPECT_EQ(accessibleName(toggle), QStringLiteral("قفل خودکار"));
    EXPECT_FALSE(toggle->property("checked").toBool());
    // Space switches it on and Return switches it off again, so both keys have to toggle the
    // switch exactly once.
    pressKey(window, toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->property("checked").toBool());
    pressKey(window, toggle, Qt::Key_Return);
    EXPECT_FALSE(toggle->property("checked").toBool());
}

// A screen reader presses and toggles through the accessibility actions; Qt 6.4's controls ignore
// them unless the kit handles them, and a disabled control ignores them as it ignores a click.
TEST_F(UiKit, AScreenReadersPressAndToggleDoWhatAClickDoes)
{
    // Each row is one control, the action to perform and the number of runs expected. A control
    // without a callback counts through onClicked instead, so a press that slips through is still
    // noticed.
    struct Case {
        const char *name;
        const char *control;
        const char *action; // pressAction or toggleAction
        int runs;
        // The checked state the control reports afterwards, for checkable ones.
        std::optional<bool> checked;
    };
    const Case cases[] = {
        {"primary button", "PrimaryButton { text: \"ورود\"; callback: function() { window.runs++ } }", "press", 1, {}},
        {"primary button without an action",
         "PrimaryButton { text: \"ورود\"; callback: null; onClicked: window.runs++ }",
         "press",
         0,
         {}},
        {"checkout button",
         "SweepBorderButton { text: \"پرداخت\"; callback: function() { window.runs++ } }",
         "press",
         1,
         {}},
        {"switch pressed", "LmsSwitch { text: \"قفل خودکار\"; onToggled: window.runs++ }", "press", 1, true},
        {"switch toggled", "LmsSwitch { text: \"قفل خودکار\"; checked: true; onToggled: window.runs++ }", "toggle", 1,
         false},
        {"icon button",
         "IconButton { iconName: \"note\"; tip: \"یادداشت\"; onClicked: window.runs++ }",
         "press",
         1,
         {}},
        {"checkable icon button",
         "IconButton { iconName: \"bookmark\"; tip: \"نشان\u200cگذاری\"; checkable: true; onToggled: window.runs++ }",
         "toggle", 1, true},
        {"disabled icon button",
         "IconButton { iconName: \"note\"; tip: \"یادداشت\"; enabled: false; onClicked: window.runs++ }",
         "press",
         0,
         {}},
    };
    // Has to come before the first load(), whose extra import of Tarnik.App is resolved through
    // the engine's import paths.
    m_engine.addImportPath(test::qmlDir());
    QAccessible::setActive(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The control under test is the first child of the column and gets its objectName when the
        // column is complete, so the rows of the table need not name it.
        QQuickWindow *window = load(QByteArray("property int runs: 0\n") + "Column { width: 400\n" + c.control
                                        + "\n Component.onCompleted: children[0].objectName = \"control\" }",
                                    "import Tarnik.App");
        ASSERT_NE(window, nullptr);
        QQuickItem *control = item("control");
        ASSERT_NE(control, nullptr);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        const QString action = QByteArray(c.action) == "press" ? QAccessibleActionInterface::pressAction()
                                                               : QAccessibleActionInterface::toggleAction();
        // A disabled control is not required to list the action. The action is performed on it all
        // the same, and the expected count of 0 shows that it has no effect.
        if (control->isEnabled()) {
            EXPECT_TRUE(iface->actionInterface()->actionNames().contains(action));
        }
        iface->actionInterface()->doAction(action);
        QCoreApplication::processEvents();
        EXPECT_EQ(rootProperty("runs").toInt(), c.runs);
        // For checkable controls the new state has to agree in two places: in what the screen
        // reader is told and in the control's own property.
        if (c.checked) {
            EXPECT_TRUE(iface->state().checkable);
            EXPECT_EQ(static_cast<bool>(iface->state().checked), *c.checked);
            EXPECT_EQ(control->property("checked").toBool(), *c.checked);
        }
    }
    QAccessible::setActive(false);
}

// A row of filter chips from the keyboard, as laid out right to left: each chip is a Tab stop
// that shows the focus ring, Left steps to the chip on the left (the next one), Right back, the
// ends stay put, and Return, Space and a screen reader's press choose the focused chip.
TEST_F(UiKit, AChipRowFollowsTheArrowsAndShowsWhereTheFocusIs)
{
    QQuickWindow *window = load(R"(
        property int chosen: -1
        BrowseFilterBar {
            objectName: "bar"
            width: 600
            selected: 0
            filters: [{ value: 0, label: "همه" }, { value: 1, label: "خریده‌ام" }, { value: 2, label: "نخریده‌ام" }]
            action: function(value) { window.chosen = value; selected = value }
        })");
    ASSERT_NE(window, nullptr);
    QAccessible::setActive(true);
    auto *bar = item<QQuickItem>("bar");
    QTest::qWait(50);
    // The scene does not name the chips, so they are looked up by their label among the items of
    // the bar's content. An unknown label gives null, which the assertion after the three lookups
    // catches.
    const auto chipNamed = [&](const QString &name) -> QQuickItem * {
        for (QQuickItem *child : bar->property("contentItem").value<QQuickItem *>()->childItems()) {
            if (child->property("text").toString() == name) {
                return child;
            }
        }
        return nullptr;
    };
    QQuickItem *all = chipNamed(QStringLiteral("همه"));
    QQuickItem *owned = chipNamed(QStringLiteral("خریده‌ام"));
    QQuickItem *notOwned = chipNamed(QStringLiteral("نخریده‌ام"));
    ASSERT_TRUE(all && owned && notOwned);
    // In the mirrored row the first chip has the largest x, and so Left moves on to the next one.
    EXPECT_GT(all->x(), owned->x()) << "the first chip is on the right";

    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(all);
    EXPECT_TRUE(first->state().checkable);
    EXPECT_TRUE(first->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(owned)->state().checked);

    // pressKey() first puts the focus on the first chip. The steps after it use keyClick()
    // directly, because another pressKey() would move the focus itself and hide a fault in the
    // arrows.
    pressKey(window, all, Qt::Key_Left);
    EXPECT_TRUE(owned->hasActiveFocus());
    // Recognises the ring by its "shown" property, as a visible child of the chip's background.
    const auto ringShown = [](QQuickItem *chip) {
        auto *background = chip->property("background").value<QQuickItem *>();
        for (QQuickItem *child : background->childItems()) {
            if (child->isVisible() && child->property("shown").isValid()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(ringShown(owned));
    EXPECT_FALSE(ringShown(all));
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(notOwned->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(notOwned->hasActiveFocus()) << "the row ends there";
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(owned->hasActiveFocus());
    // Three arrow keys have moved the focus by now, and chosen still has its starting value, so
    // the action has not been called.
    EXPECT_EQ(rootProperty("chosen").toInt(), -1) << "moving does not choose";

    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(rootProperty("chosen").toInt(), 1);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(owned)->state().checked);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(all)->state().checked);
    // Moves from the second chip to the third, where Space has to choose the value 2.
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(rootProperty("chosen").toInt(), 2);
    // The first chip is pressed while the focus is on the third, so the press has to act on the
    // chip it was sent to and not on the focused one.
    QAccessible::queryAccessibleInterface(all)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(rootProperty("chosen").toInt(), 0);
    QAccessible::setActive(false);
}

// Controls that hide themselves stay for a screen reader from the moment accessibility is switched
// on, also where QAccessible::isActive() does not follow the switch (no platform bridge).
TEST_F(UiKit, ScreenReaderFollowsTheActivationNotices)
{
    ScreenReader *reader = ScreenReader::instance();
    // The reader is one object for the whole process, so the test first brings it to a known
    // state. The spy is created only afterwards and does not count this change.
    QAccessible::setActive(false);
    ASSERT_FALSE(reader->active());
    QSignalSpy changed(reader, &ScreenReader::activeChanged);
    QAccessible::setActive(true);
    EXPECT_TRUE(reader->active());
    QAccessible::setActive(true);
    EXPECT_EQ(changed.count(), 1) << "a repeated notice changes nothing";
    QAccessible::setActive(false);
    EXPECT_FALSE(reader->active());
    // Of the three calls since the spy was created, only switching on and switching off changed
    // the state, which makes two signals.
    EXPECT_EQ(changed.count(), 2);
}

// A dialog answers from the keyboard with any of the keys a student presses on a button, and
// when it closes the keyboard is back on the control that opened it, not on the window's root.
TEST_F(UiKit, ADialogAnswersFromTheKeyboardAndGivesTheFocusBack)
{
    struct Case {
        const char *what;
        Qt::Key key;
        const char *answer;
    };
    // The focus sits on the accepting button, so Return, Enter and Space all accept, while Escape
    // rejects without using a button.
    const Case cases[] = {
        {"Return presses the focused button", Qt::Key_Return, "accepted"},
        {"Enter presses the focused button", Qt::Key_Enter, "accepted"},
        {"Space presses the focused button", Qt::Key_Space, "accepted"},
        {"Escape closes without an answer", Qt::Key_Escape, "rejected"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The extra button before the opener makes the last check sharper: focus that merely fell
        // to the first control of the window would land there and fail.
        QQuickWindow *window = load(R"(
            property string answer: ""
            Column {
                TonalButton { objectName: "before"; text: "پیش از گفت‌وگو" }
                TonalButton { objectName: "opener"; text: "باز کردن گفت‌وگو"; onClicked: dialog.open() }
            }
            Dialog {
                id: dialog
                modal: true
                onOpened: okButton.forceActiveFocus(Qt.TabFocusReason)
                onAccepted: window.answer = "accepted"
                onRejected: window.answer = "rejected"
                footer: DialogButtonBox {
                    DialogButton { text: "انصراف"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
                    DialogButton { id: okButton; objectName: "ok"; text: "تأیید"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
                }
                PopupFocusReturn { popup: dialog }
            })");
        ASSERT_NE(window, nullptr);
        QQuickItem *opener = item("opener");
        pressKey(window, opener, Qt::Key_Return);
        auto *ok = item("ok");
        // The button takes the focus in onOpened, which comes after the dialog has finished
        // opening, so the test waits for it before it sends the key.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ok->hasActiveFocus(); }, 5000));
        EXPECT_EQ(accessibleName(ok), QStringLiteral("تأیید"));

        QTest::keyClick(window, c.key);
        // The answer starts as an empty string, so any text means that the dialog has reported its
        // result.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rootProperty("answer").toString().isEmpty(); }, 5000));
        EXPECT_EQ(rootProperty("answer").toString(), QString::fromLatin1(c.answer));
        // The focus returns only when the dialog closes, which may be later than its answer, so
        // this is a wait of its own. On failure the message names the class that holds the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->activeFocusItem() == opener; }, 5000))
            << "focus is on "
            << (window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className() : "nothing");
        // Destroys the scene before the next round. load() creates the new window before it drops
        // the old one, and two windows at once could compete for activation and focus.
        m_root.reset();
    }
}

// In a row that holds other controls beside the choices (the player's bar, left to right), the
// arrows step between the choices and never leave them for a neighbouring control.
TEST_F(UiKit, ChoiceArrowsStayAmongTheChoicesOfAMixedRow)
{
    // Turns mirroring off for this row, so Left and Right follow the order in which the controls
    // are written. The choices stand between two ordinary buttons that could take the focus.
    QQuickWindow *window = load(R"(
        RowLayout {
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            TonalButton { objectName: "before"; text: "بی‌صدا" }
            ChoiceChip { objectName: "slow"; text: "1x"; selected: true }
            ChoiceChip { objectName: "fast"; text: "1.5x" }
            TonalButton { objectName: "after"; text: "تمام صفحه" }
        })");
    ASSERT_NE(window, nullptr);
    QQuickItem *slow = item("slow");
    QQuickItem *fast = item("fast");
    // The first choice has a button on its left. The focus has to stay where it is instead of
    // moving to that button, and the same holds at the right end below.
    pressKey(window, slow, Qt::Key_Left);
    EXPECT_TRUE(slow->hasActiveFocus()) << "Left left the choices";
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(fast->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(fast->hasActiveFocus()) << "Right left the choices";
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(slow->hasActiveFocus());
}
