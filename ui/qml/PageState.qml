import QtQuick

// The one body of a page that shows an answer of the server: the spinner while the first answer
// is awaited, the failure's sentence with a retry button, the empty message, else the page's own
// items, declared inside it. The view model names the three states `loading`, `errorText` and
// `empty`.
Item {
    id: root
    property bool loading
    property string errorText
    property bool empty
    property string emptyMessage
    property string emptyIcon: "inbox"
    // What the retry button fetches again, for a screen reader: "تلاش دوباره برای …".
    property string retryName: "تلاش دوباره برای بارگذاری صفحه"
    readonly property bool failed: !loading && errorText.length > 0
    readonly property bool showsContent: !loading && !failed && !empty
    default property alias content: body.data

    signal retryRequested

    PageBodyLoading {
        anchors.centerIn: parent
        visible: root.loading
    }

    Column {
        objectName: "pageError"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(parent.width - 32, 560))
        spacing: 16
        visible: root.failed

        AppErrorText {
            width: parent.width
            message: root.errorText
            horizontalAlignment: TextEdit.AlignHCenter
        }
        TonalButton {
            id: retry
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "تلاش دوباره"
            Accessible.name: root.retryName
            onClicked: root.retryRequested()
        }
    }

    EmptyState {
        anchors.centerIn: parent
        width: parent.width
        visible: !root.loading && !root.failed && root.empty
        icon: root.emptyIcon
        message: root.emptyMessage
    }

    Item {
        id: body
        anchors.fill: parent
        visible: root.showsContent
    }
}
