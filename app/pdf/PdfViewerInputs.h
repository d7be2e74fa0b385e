#pragma once

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lms {

// The document the PDF section hands the viewer page.
struct PdfViewerInputs {
    Q_GADGET
    QML_VALUE_TYPE(pdfViewerInputs)
    Q_PROPERTY(qint64 courseId MEMBER courseId)
    Q_PROPERTY(qint64 documentId MEMBER documentId)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool viewOnly MEMBER viewOnly)

public:
    qint64 courseId = 0;
    qint64 documentId = 0;
    QString title;
    bool viewOnly = false;
};

} // namespace lms
