#pragma once

#include "PlayerPageInputs.h"
#include "SecurePlayerPageModel.h"

#include <QtQml/qqml.h>

// The page model and its inputs are plain QtCore types; QML learns them here, so the model's
// library stays free of Qt Quick.
namespace lms::qml {

struct SecurePlayerPageModelForeign {
    Q_GADGET
    QML_FOREIGN(lms::SecurePlayerPageModel)
    QML_NAMED_ELEMENT(SecurePlayerPageModel)
    QML_UNCREATABLE("Made by the application services for each opened lesson")
};

struct PlayerChapterListForeign {
    Q_GADGET
    QML_FOREIGN(lms::PlayerChapterList)
    QML_ANONYMOUS
};

struct PlayerNoteListForeign {
    Q_GADGET
    QML_FOREIGN(lms::PlayerNoteList)
    QML_ANONYMOUS
};

struct PlayerPageInputsForeign {
    Q_GADGET
    QML_FOREIGN(lms::PlayerPageInputs)
    QML_VALUE_TYPE(playerPageInputs)
};

} // namespace lms::qml
