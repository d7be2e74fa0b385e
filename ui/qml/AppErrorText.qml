import QtQuick

// The one way a page shows an error sentence: selectable, so the student can copy it.
TextEdit {
    id: root
    property string message

    text: message
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    activeFocusOnPress: true
    // Reachable from the keyboard so the sentence can be selected and copied there too.
    activeFocusOnTab: true
    wrapMode: TextEdit.Wrap
    font: LmsTheme.bodyLarge
    color: LmsTheme.error
    selectionColor: LmsTheme.primaryContainer
    selectedTextColor: LmsTheme.primaryContainerForeground
    Accessible.role: Accessible.StaticText
    Accessible.name: message

    // Read out when it appears, wherever the focus is.
    SpokenNotice { text: root.message }
}
