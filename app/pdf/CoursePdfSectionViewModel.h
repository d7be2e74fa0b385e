#pragma once

#include "AppExport.h"
#include "PdfViewerInputs.h"
#include "records/LearningRecords.h"
#include "resources/PageLoad.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class AppContainer;

// The PDF list of an owned course: read inside the application, and, unless view-only,
// saved to the Downloads folder through a short-lived address the server issues.
class LMS_APP_EXPORT CoursePdfSectionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a course page")

    Q_PROPERTY(qint64 courseId READ courseId CONSTANT)
    Q_PROPERTY(bool owned READ owned WRITE setOwned NOTIFY changed)
    Q_PROPERTY(QVariantList documents READ documents NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    CoursePdfSectionViewModel(AppContainer &container, qint64 courseId, bool owned, QObject *parent = nullptr);

    [[nodiscard]] qint64 courseId() const { return m_courseId; }
    [[nodiscard]] bool owned() const { return m_owned; }
    // Lists the documents again when the course has just become owned.
    void setOwned(bool owned);
    // {id, title, viewOnly, subtitle}
    [[nodiscard]] QVariantList documents() const;
    [[nodiscard]] const QList<CoursePdfDoc> &documentList() const { return m_documents; }
    [[nodiscard]] bool loading() const { return m_load.loading(); }
    [[nodiscard]] QString errorText() const { return m_load.errorText(); }

    Q_INVOKABLE void reload();
    Q_INVOKABLE void open(qint64 documentId);
    Q_INVOKABLE void download(qint64 documentId);

    QCoro::Task<void> reloadTask();
    // The saved file's path; none when nothing was saved (the snack bar says why).
    QCoro::Task<std::optional<QString>> downloadTask(qint64 documentId);

    // Where a saved document goes: the Downloads folder, else the documents folder.
    static QString downloadFolder();
    // A relative address is completed with the API base URL.
    static QUrl resolveDownloadUrl(const QString &url, const QUrl &baseUrl);

signals:
    void changed();
    // {courseId, documentId, title, viewOnly}: the shell pushes the viewer.
    void openViewerRequested(const lms::PdfViewerInputs &inputs);
    void snackRequested(const QString &message);

private:
    [[nodiscard]] std::optional<CoursePdfDoc> documentById(qint64 documentId) const;

    AppContainer &m_container;
    qint64 m_courseId;
    bool m_owned;
    QList<CoursePdfDoc> m_documents;
    PageLoad m_load{[this] { emit changed(); }};
};

} // namespace lms
