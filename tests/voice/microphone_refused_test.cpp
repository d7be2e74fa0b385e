// With no audio server and no input device, a press on the record button records nothing and
// opens the microphone dialog instead.
#include "AudioServer.h"
#include "SpinWait.h"
#include "TestPaths.h"
#include "support/voice/VoiceRecorder.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <chrono>
#include <memory>

namespace lms::test {
namespace {

using namespace std::chrono_literals;

class MicrophoneRefusedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Nothing answers at this address, so the process sees no microphone at all, unless an
        // earlier suite of this process already started the test's audio server.
        if (!AudioServer::started()) {
            qputenv("PULSE_SERVER", "unix:/nonexistent/lms-no-audio-server");
        }
    }
    void SetUp() override
    {
        if (!QMediaDevices::audioInputs().isEmpty()) {
            GTEST_SKIP() << "this process has a microphone (run this test in a process of its own, as ctest does)";
        }
    }
};

TEST_F(MicrophoneRefusedTest, RecordButtonOpensTheMicrophoneDialogAndRecordsNothing)
{
    QQmlEngine engine;
    engine.addImportPath(qmlDir());
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls.Basic
import Tarnik.App
ApplicationWindow {
    id: window
    width: 400; height: 300
    required property VoiceRecorder recorder
    property alias row: row
    VoiceRecorderButton { id: row; recorder: window.recorder }
}
)",
                      QUrl(QStringLiteral("file:///microphone-refused/Window.qml")));
    VoiceRecorder made;
    std::unique_ptr<QObject> window(
        component.createWithInitialProperties({{QStringLiteral("recorder"), QVariant::fromValue(&made)}}));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    auto *row = window->property("row").value<QQuickItem *>();
    ASSERT_NE(row, nullptr);
    auto *recorder = row->property("recorder").value<VoiceRecorder *>();
    auto *dialog = row->property("microphoneDialog").value<QObject *>();
    ASSERT_NE(recorder, nullptr);
    ASSERT_NE(dialog, nullptr);
    QSignalSpy recorded(row, SIGNAL(recorded(QString, int)));
    QSignalSpy refused(recorder, &VoiceRecorder::microphoneRefused);

    recorder->toggle();
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(recorder->state(), VoiceRecorder::State::Idle);
    EXPECT_TRUE(spinUntil([&] { return dialog->property("visible").toBool(); }, 5s));
    spinFor(200ms);
    EXPECT_EQ(recorded.count(), 0);
}

} // namespace
} // namespace lms::test
