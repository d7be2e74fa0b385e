// The voice controls in a real right-to-left window: the player bar's texts, names and states,
// the record button while recording, and the microphone dialog's form on each operating system.
// PNGs to look at are written when LMS_SCREENSHOT_DIR is set.
#include "AudioServer.h"
#include "PageWindowTest.h"
#include "SpinWait.h"
#include "async/BlockingWait.h"
#include "repository/LmsRepository.h"
#include "support/voice/MicrophoneHelp.h"
#include "support/voice/VoiceClipPlayer.h"
#include "support/voice/VoiceRecorder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

namespace lms::test {
namespace {

using namespace std::chrono_literals;

// The scene under test. The first bar gets a duration and a caption and the second gets neither,
// so the full and the bare label can be compared side by side. The clips are required properties,
// so the window cannot be created unless SetUp passes both under these exact names.
const char *const kWindow = R"(
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

ApplicationWindow {
    id: window
    required property AppServices services
    required property VoiceClipPlayer staffClip
    required property VoiceClipPlayer brokenClip
    visible: true
    color: LmsTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    font: LmsTheme.bodyMedium

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 360
            Layout.preferredHeight: staffBar.implicitHeight + 24
            radius: 16
            color: LmsTheme.primaryContainer
            VoicePlayerBar {
                id: staffBar
                x: 12; y: 12; width: parent.width - 24
                player: window.staffClip
                durationMs: 2500
                caption: "توضیح صوتی تورفتگی خط‌ها"
            }
        }
        Rectangle {
            Layout.preferredWidth: 360
            Layout.preferredHeight: brokenBar.implicitHeight + 24
            radius: 16
            color: LmsTheme.cardColor
            VoicePlayerBar {
                id: brokenBar
                x: 12; y: 12; width: parent.width - 24
                player: window.brokenClip
            }
        }
        Rectangle {
            Layout.preferredWidth: 360
            Layout.preferredHeight: 56
            radius: 16
            color: LmsTheme.cardColor
            VoiceRecorderButton {
                objectName: "recorderRow"
                recorder: window.services.newVoiceRecorder(this)
                anchors.verticalCenter: parent.verticalCenter
                x: 8
            }
        }
        Item { Layout.fillHeight: true }
    }
}
)";

// Shows the scene with two clips: one fetches a real voice message from a support ticket, the
// other yields no bytes and so has to fail. The fixture owns both clips while the QML bars hold
// plain pointers to them.
class VoiceControlsWindowTest : public PageWindowTest {
protected:
    // Runs once for the suite. The failure text is kept instead of asserted here, so that SetUp
    // can report it for the test at hand; an empty text means the audio server is up.
    static void SetUpTestSuite() { s_audioFailure = AudioServer::ensureRunning(); }
    void SetUp() override
    {
        ASSERT_TRUE(s_audioFailure.isEmpty()) << s_audioFailure.toStdString();
        PageWindowTest::SetUp();
        LmsRepository &repository = container->repository();
        QString path;
        // A ticket's messages are read from the ticket fetched by its id, not from the listed one.
        // The loops do not stop at a match, so the last voice message found is the one played.
        for (const SupportTicket &listed : blockingWait(repository.studentTickets())) {
            for (const SupportMessage &message : blockingWait(repository.studentTicket(listed.id)).messages) {
                if (message.hasVoice) {
                    path = LmsRepository::ticketVoiceStreamPath(listed.id, message.id);
                }
            }
        }
        ASSERT_FALSE(path.isEmpty());
        // The path is captured by value because the lambda runs after SetUp has returned and its
        // local is gone. The repository is captured by reference and must live as long as the clip
        // may load.
        staffClip
            = std::make_unique<VoiceClipPlayer>([&repository, path] { return repository.downloadAuthBytes(path); });
        // Completes with an empty array and without a request, so the failure to play does not
        // depend on the network.
        brokenClip = std::make_unique<VoiceClipPlayer>([]() -> QCoro::Task<QByteArray> { co_return QByteArray(); });
        ASSERT_NE(showQml(kWindow,
                          {{QStringLiteral("staffClip"), QVariant::fromValue(staffClip.get())},
                           {QStringLiteral("brokenClip"), QVariant::fromValue(brokenClip.get())}},
                          420, 420),
                  nullptr);
        // The tests send key presses and move the focus, which needs a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The base class goes first, so the clips are still alive while it takes down what it set up;
    // the bars point at them without owning them.
    void TearDown() override
    {
        PageWindowTest::TearDown();
        staffClip.reset();
        brokenClip.reset();
    }

    // The result is in tree order, parents before children, so with two player bars the staff
    // bar's button is at index 0 and the broken one's at index 1.
    QList<QQuickItem *> itemsNamed(const QString &name)
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), name, found);
        return found;
    }
    // Follows the visual children, not the QObject children. The search goes on below a match, so
    // nested items of the same name are found too.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name) {
            found << item;
        }
        for (QQuickItem *child : item->childItems()) {
            collect(child, name, found);
        }
    }
    // The texts of the tooltips on screen: the shared one and controls' own.
    QStringList shownToolTips() const
    {
        // Both object trees are searched because the shared tooltip hangs on the engine and would
        // be missed by looking under the window alone.
        QList<QObject *> candidates = window->findChildren<QObject *>();
        candidates += qmlEngine(window.get())->findChildren<QObject *>();
        QStringList texts;
        for (QObject *object : std::as_const(candidates)) {
            // The class is matched by name because Qt offers no public C++ header for it.
            if (object->inherits("QQuickToolTip") && object->property("visible").toBool()) {
                texts << object->property("text").toString();
            }
        }
        return texts;
    }
    // nameOf and press use the result without a null check, so they may be given only items that
    // have an accessible interface.
    static QAccessibleInterface *accessible(QQuickItem *item) { return QAccessible::queryAccessibleInterface(item); }
    static QString nameOf(QQuickItem *item) { return accessible(item)->text(QAccessible::Name); }
    // Triggers the button the way a screen reader does, with no mouse event, so neither the
    // pointer nor the keyboard focus plays a part.
    static void press(QQuickItem *item)
    {
        accessible(item)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    std::unique_ptr<VoiceClipPlayer> staffClip;
    std::unique_ptr<VoiceClipPlayer> brokenClip;
    // Static because SetUpTestSuite has no fixture object to write to.
    static QString s_audioFailure;
};
QString VoiceControlsWindowTest::s_audioFailure;

TEST_F(VoiceControlsWindowTest, PlayerBarsShowTheirLabelsAndPlayFromAScreenReaderOrTheKeyboard)
{
    const QStringList texts = visibleTexts(window->contentItem());
    // 2500 ms reads as 0:03 and not 0:02, so the half second is not cut off.
    EXPECT_TRUE(texts.contains(QStringLiteral("پیام صوتی · 0:03"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("توضیح صوتی تورفتگی خط‌ها")));
    // The list is compared by whole texts, so the longer label of the first bar cannot satisfy
    // this; it must come from the bar without a duration.
    EXPECT_TRUE(texts.contains(QStringLiteral("پیام صوتی")));

    const QList<QQuickItem *> buttons = itemsNamed(QStringLiteral("voicePlayButton"));
    ASSERT_EQ(buttons.size(), 2);
    // The spoken name joins the action, the length and the caption, while a bar without length and
    // caption is left with the action alone.
    EXPECT_EQ(nameOf(buttons[0]),
              QStringLiteral("پخش پیام صوتی · 0:03، توضیح صوتی تورفتگی خط‌ها"));
    EXPECT_EQ(nameOf(buttons[1]), QStringLiteral("پخش پیام صوتی"));
    EXPECT_FALSE(accessible(buttons[0])->state().checked);

    press(buttons[0]);
    // Playing starts only after the download, hence the long limit; on a timeout the clip's own
    // error text is printed.
    ASSERT_TRUE(spinUntil([&] { return staffClip->playing(); }, 20s)) << staffClip->errorText().toStdString();
    EXPECT_TRUE(accessible(buttons[0])->state().checked);

    // The broken clip's button from the keyboard: its sentence appears under its bar only.
    buttons[1]->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(spinUntil([&] { return !brokenClip->errorText().isEmpty(); }, 10s));
    const QStringList after = visibleTexts(window->contentItem());
    // Counting, rather than looking for the text, also catches the sentence showing up under the
    // staff bar.
    EXPECT_EQ(after.count(QStringLiteral("پخش ممکن نشد")), 1) << after.join(QLatin1Char('|')).toStdString();
    save(QStringLiteral("voice-player-bars"));
}

TEST_F(VoiceControlsWindowTest, RecordButtonRecordsAndHandsOverTheFile)
{
    QQuickItem *row = itemNamed(window->contentItem(), QStringLiteral("recorderRow"));
    QQuickItem *button = itemNamed(window->contentItem(), QStringLiteral("voiceRecordButton"));
    ASSERT_NE(row, nullptr);
    ASSERT_NE(button, nullptr);
    // The recorder is created inside the QML scene, so the test takes it from the row to check its
    // state directly.
    auto *recorder = row->property("recorder").value<VoiceRecorder *>();
    ASSERT_NE(recorder, nullptr);
    // The row is known here only as a QQuickItem, so its signal has to be named by a string
    // instead of a member pointer.
    QSignalSpy recorded(row, SIGNAL(recorded(QString, int)));
    EXPECT_EQ(nameOf(button), QStringLiteral("ضبط پیام صوتی"));

    // Reached from the keyboard, the button starts to show its tooltip; it is pressed before the
    // tooltip appears, and the tooltip then says what the button does now.
    button->forceActiveFocus(Qt::TabFocusReason);
    press(button);
    // Checked without waiting: the recorder must be recording by the time the press returns.
    ASSERT_TRUE(recorder->recording());
    // One name throughout: a screen reader hears the checked state change, not a new name.
    EXPECT_EQ(nameOf(button), QStringLiteral("ضبط پیام صوتی"));
    EXPECT_EQ(accessible(button)->role(), QAccessible::CheckBox);
    // The wait covers the delay before a tooltip appears. The exact list comparison that follows
    // also fails if a second tooltip with the old text is on screen.
    ASSERT_TRUE(spinUntil([&] { return !shownToolTips().isEmpty(); }, 2s));
    EXPECT_EQ(shownToolTips(), QStringList{QStringLiteral("توقف ضبط")});
    EXPECT_TRUE(accessible(button)->state().checked);
    // Waiting for the counter also guarantees a recording of at least one second, which the length
    // check further down relies on.
    ASSERT_TRUE(spinUntil([&] { return visibleTexts(row).contains(QStringLiteral("0:01")); }, 5s))
        << visibleTexts(row).join(QLatin1Char('|')).toStdString();
    // The focus is given again with a Tab reason so that the picture shows the focus ring and the
    // Return key below reaches this button.
    button->forceActiveFocus(Qt::TabFocusReason);
    save(QStringLiteral("voice-recorder-recording"));

    QTest::keyClick(window.get(), Qt::Key_Return);
    // The file is handed over some time after the key press, so the signal is awaited before the
    // state is checked.
    ASSERT_TRUE(spinUntil([&] { return recorded.count() == 1; }, 10s));
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(nameOf(button), QStringLiteral("ضبط پیام صوتی"));
    EXPECT_TRUE(button->property("visualFocus").toBool()) << "the keyboard focus stays where it was";
    const QString path = recorded.at(0).at(0).toString();
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    EXPECT_GE(recorded.at(0).at(1).toInt(), 1000);
    // The file is left to whoever receives the signal, so the test has to delete it.
    QFile::remove(path);

    // A recording in progress when the button goes away is dropped: nothing is handed over.
    press(button);
    ASSERT_TRUE(recorder->recording());
    // This spy sits on the recorder itself because the row, with its own signal, is deleted on the
    // next line.
    QSignalSpy fromRecorder(recorder, &VoiceRecorder::recorded);
    delete row;
    // Keeps the event loop running so that a late signal would have the time to arrive and be
    // counted.
    spinFor(500ms);
    EXPECT_EQ(fromRecorder.count(), 0);
}

// Sets the platform by hand on one dialog, so the three forms are checked on whichever system runs
// the test.
TEST_F(VoiceControlsWindowTest, MicrophoneDialogSpeaksOfEachOperatingSystemsOwnSettings)
{
    // An empty address means there is no settings page to open, and the settings button is then
    // expected to be hidden.
    struct Case {
        MicrophoneHelp::Platform platform;
        const char *screenshot;
        QString settingsText;
        QUrl address;
    };
    const QList<Case> cases = {
        {MicrophoneHelp::Platform::MacOS, "voice-microphone-dialog-macos", QStringLiteral("System Settings"),
         QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"))},
        {MicrophoneHelp::Platform::Windows, "voice-microphone-dialog-windows", QStringLiteral("Privacy & security"),
         QUrl(QStringLiteral("ms-settings:privacy-microphone"))},
        {MicrophoneHelp::Platform::Other, "voice-microphone-dialog-other", QStringLiteral("تنظیمات صدای سیستم"),
         QUrl()},
    };
    QQuickItem *row = itemNamed(window->contentItem(), QStringLiteral("recorderRow"));
    ASSERT_NE(row, nullptr);
    auto *dialog = row->property("microphoneDialog").value<QObject *>();
    ASSERT_NE(dialog, nullptr);
    auto *help = dialog->property("help").value<MicrophoneHelp *>();
    ASSERT_NE(help, nullptr);
    // Must come before the loop, which overrides the platform: untouched, the dialog follows the
    // running system.
    EXPECT_EQ(help->platform(), MicrophoneHelp::currentPlatform());

    for (const Case &c : cases) {
        SCOPED_TRACE(c.screenshot);
        help->setPlatform(c.platform);
        QMetaObject::invokeMethod(dialog, "open");
        // A popup counts as opened once its enter transition is over, so the texts and the picture
        // are not taken halfway through it.
        ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }, 5s));
        // Popups are drawn in an overlay below the window's root item, so the search starts there
        // and not at the row.
        QQuickItem *popup = window->contentItem();
        const QStringList texts = visibleTexts(popup);
        EXPECT_TRUE(texts.contains(QStringLiteral("دسترسی میکروفون"))) << texts.join(QLatin1Char('|')).toStdString();
        const QString message = help->message();
        EXPECT_TRUE(message.contains(c.settingsText)) << message.toStdString();
        EXPECT_TRUE(texts.contains(message));
        EXPECT_EQ(help->settingsAddress(), c.address);
        QQuickItem *settings = itemNamed(popup, QStringLiteral("microphoneSettingsButton"));
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->isVisible(), !c.address.isEmpty());
        save(QString::fromLatin1(c.screenshot));

        // "باشه" closes the dialog and opens nothing.
        QQuickItem *ok = itemNamed(popup, QStringLiteral("microphoneOkButton"));
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(nameOf(ok), QStringLiteral("باشه، بستن دسترسی میکروفون"));
        press(ok);
        // The dialog must be fully gone before the next turn opens it again with another platform.
        ASSERT_TRUE(spinUntil([&] { return !dialog->property("visible").toBool(); }, 5s));
    }
    EXPECT_EQ(MicrophoneHelp::title(), QStringLiteral("دسترسی میکروفون"));
    // The platform is still the last one of the list, Other, so moving the cases around would
    // break this check.
    EXPECT_EQ(help->message(),
              QStringLiteral("برای ارسال پیام صوتی، یک میکروفون وصل کنید و اجازه استفاده از آن را در "
                             "تنظیمات صدای سیستم به این اپ بدهید."));
    // The dialog is closed here: the message follows the platform without being opened again.
    help->setPlatform(MicrophoneHelp::Platform::MacOS);
    EXPECT_EQ(help->message(),
              QStringLiteral("برای ارسال پیام صوتی، اجازه میکروفون را در System Settings → Privacy & "
                             "Security → Microphone برای این اپ فعال کنید."));
}

} // namespace
} // namespace lms::test
