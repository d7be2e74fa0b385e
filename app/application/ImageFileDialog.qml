import QtQuick
import QtQuick.Dialogs
import Tarnik.App

// The picture picker the settings page asks for. The window makes it on the first request, so
// that the dialogs module is not loaded at start.
FileDialog {
    required property DialogFilePicker picker

    title: "انتخاب تصویر"
    nameFilters: ["تصویر (*.bmp *.gif *.jpeg *.jpg *.png)"]
    onAccepted: picker.accept(selectedFile)
    onRejected: picker.cancel()
}
