#include "notifications/WindowsNotifier.h"

#include "AppLogging.h"
#include "lms/BuildConfig.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <shobjidl.h>
#include <windows.h>
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>

namespace lms {

namespace {

std::wstring appUserModelId()
{
    return QString::fromUtf8(build::bundleId.data(), static_cast<qsizetype>(build::bundleId.size())).toStdWString();
}

// The toast's XML: the heading and the sentence, right to left, and the location as its launch
// argument. Every text is escaped: a course title never becomes markup.
QString toastXml(const Notice &notice)
{
    return QStringLiteral("<toast launch=\"%1\"><visual><binding template=\"ToastGeneric\">"
                          "<text hint-style=\"title\">%2</text><text>%3</text>"
                          "</binding></visual></toast>")
        .arg(notice.location.toHtmlEscaped(), notice.heading.toHtmlEscaped(), notice.sentence.toHtmlEscaped());
}

// A red disc with the count in white, the size of a taskbar overlay icon.
HICON countIcon(qint64 count)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xE1, 0x1D, 0x48));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(image.rect());
    QFont font;
    font.setPixelSize(count > 9 ? 15 : 20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, count > 99 ? QStringLiteral("99+") : QString::number(count));
    painter.end();
    return image.toHICON();
}

} // namespace

WindowsNotifier::WindowsNotifier(QWindow *window, QObject *parent) : DesktopNotifier(parent), m_window(window)
{
    // Toasts of a program without a package are attributed through this id; the installer's
    // Start menu shortcut carries the same one.
    SetCurrentProcessExplicitAppUserModelID(appUserModelId().c_str());
}

WindowsNotifier::~WindowsNotifier()
{
    if (m_overlayIcon) {
        DestroyIcon(static_cast<HICON>(m_overlayIcon));
    }
}

void WindowsNotifier::show(const Notice &notice)
{
    using namespace winrt::Windows::UI::Notifications;
    try {
        winrt::Windows::Data::Xml::Dom::XmlDocument document;
        document.LoadXml(winrt::hstring(toastXml(notice).toStdWString()));
        ToastNotification toast(document);
        QPointer<WindowsNotifier> self(this);
        const QString location = notice.location;
        // Raised on a thread of the notification platform: the location crosses to ours queued.
        toast.Activated([self, location](const ToastNotification &, const winrt::Windows::Foundation::IInspectable &) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, location] {
                    if (self) {
                        emit self->activated(location);
                    }
                },
                Qt::QueuedConnection);
        });
        ToastNotificationManager::CreateToastNotifier(winrt::hstring(appUserModelId())).Show(toast);
    } catch (const winrt::hresult_error &error) {
        qCInfo(lcNotifications) << "toast not shown:" << QString::fromStdWString(std::wstring(error.message()));
    }
}

void WindowsNotifier::setBadge(qint64 count)
{
    if (!m_window) {
        return;
    }
    ITaskbarList3 *taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&taskbar)))) {
        qCInfo(lcNotifications) << "taskbar not reachable";
        return;
    }
    taskbar->HrInit();
    HICON icon = count > 0 ? countIcon(count) : nullptr;
    const std::wstring description
        = count > 0 ? QStringLiteral("%1 تیکت خوانده‌نشده").arg(count).toStdWString() : std::wstring();
    taskbar->SetOverlayIcon(reinterpret_cast<HWND>(m_window->winId()), icon, description.c_str());
    taskbar->Release();
    if (m_overlayIcon) {
        DestroyIcon(static_cast<HICON>(m_overlayIcon));
    }
    m_overlayIcon = icon;
}

} // namespace lms
