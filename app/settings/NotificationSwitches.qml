import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnik.App
import Tarnik.Ui

// One switch per kind of desktop notification, kept with the program's other settings.
ColumnLayout {
    id: section

    required property NotificationSettings settings

    spacing: 4

    component KindSwitch: LmsSwitch {
        // What the notification tells, read after the switch's name and state.
        property string hint
        Layout.fillWidth: true
        Accessible.name: "اعلان " + text
        Accessible.description: hint
    }

    Label {
        Layout.fillWidth: true
        text: "اعلان‌های دسکتاپ"
        font: LmsTheme.titleSmall
        color: LmsTheme.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        Layout.fillWidth: true
        Layout.bottomMargin: 4
        text: "این‌ها را با اعلان سیستم خبر می‌دهیم، مگر وقتی همان صفحه جلوی چشمتان است."
        wrapMode: Text.Wrap
        font: LmsTheme.bodySmall
        color: LmsTheme.secondaryText
    }
    KindSwitch {
        text: "پاسخ پشتیبانی"
        hint: "وقتی پشتیبانی به یکی از تیکت‌هایتان پاسخ می‌دهد"
        checked: section.settings.supportReplies
        onToggled: section.settings.supportReplies = checked
    }
    KindSwitch {
        text: "جلسه‌های آنلاین"
        hint: "ده دقیقه پیش از شروع هر جلسه و هنگام شروع آن"
        checked: section.settings.meetings
        onToggled: section.settings.meetings = checked
    }
    KindSwitch {
        text: "یادآوری روزانهٔ قسط"
        hint: section.settings.installmentDue
              ? "روزی یک بار تا سررسید قسطی که سه روز یا کمتر به آن مانده است"
              : "اکنون قسطی در سه روز آینده سررسید نمی‌شود"
        checked: section.settings.installmentReminder
        onToggled: section.settings.installmentReminder = checked
    }
    KindSwitch {
        text: "قسط سررسیدگذشته"
        hint: "یک بار، وقتی سررسید قسطی می‌گذرد"
        checked: section.settings.installmentOverdue
        onToggled: section.settings.installmentOverdue = checked
    }
    KindSwitch {
        text: "نتیجهٔ پرداخت"
        hint: "تأیید یا رد پرداخت درگاه و واریز شبا، وقتی در پنجرهٔ دیگری هستید"
        checked: section.settings.paymentVerdicts
        onToggled: section.settings.paymentVerdicts = checked
    }
}
