/*
 * Lists the PDFs of one course, passes a chosen one to the viewer by signal and saves unprotected
 * ones to disk. reload() fills m_documents through m_load; open() and downloadTask() look ids up
 * in that list, so an id works only once a listing has brought it in. A download asks the
 * repository for a link, then fetches it with a separate network client and writes the file.
 */
#include "pdf/CoursePdfSectionViewModel.h"

#include "AppLogging.h"
#include "api/ApiClient.h"
#include "api/ApiException.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "course/CourseTexts.h"
#include "errors/Errors.h"
#include "pinning/ApiPins.h"
#include "repository/LmsRepository.h"
#include "session/AppContainer.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

namespace lms {

CoursePdfSectionViewModel::CoursePdfSectionViewModel(AppContainer &container, qint64 courseId, bool owned,
                                                     QObject *parent)
    : QObject(parent), m_container(container), m_courseId(courseId), m_owned(owned)
{
    if (m_owned) {
        reload();
    }
}

// Signals before reloading, so bindings see the new value first; a repeated value does nothing.
void CoursePdfSectionViewModel::setOwned(bool owned)
{
    if (owned == m_owned) {
        return;
    }
    m_owned = owned;
    emit changed();
    if (owned) {
        reload();
    }
}

QVariantList CoursePdfSectionViewModel::documents() const
{
    QVariantList out;
    for (const CoursePdfDoc &doc : m_documents) {
        out.append(QVariantMap{
            {QStringLiteral("id"), doc.id},
            {QStringLiteral("title"), doc.title},
            {QStringLiteral("viewOnly"), doc.isProtected},
            {QStringLiteral("subtitle"),
             doc.isProtected ? QStringLiteral("فقط مشاهده در اپ · بدون دانلود")
                             : QStringLiteral("قابل مشاهده و دانلود امن")},
        });
    }
    return out;
}

void CoursePdfSectionViewModel::reload()
{
    runDetached(reloadTask(), lcPdf(), "listing");
}

QCoro::Task<void> CoursePdfSectionViewModel::reloadTask()
{
    co_await m_load.fetch(*this, m_container.repository().coursePdfs(m_courseId),
                          [this](QList<CoursePdfDoc> documents) { m_documents = std::move(documents); });
}

// Returns a copy, so downloadTask() can keep its document across a co_await while a reload
// replaces m_documents.
std::optional<CoursePdfDoc> CoursePdfSectionViewModel::documentById(qint64 documentId) const
{
    for (const CoursePdfDoc &doc : m_documents) {
        if (doc.id == documentId) {
            return doc;
        }
    }
    return std::nullopt;
}

void CoursePdfSectionViewModel::open(qint64 documentId)
{
    if (const auto doc = documentById(documentId)) {
        emit openViewerRequested(PdfViewerInputs{m_courseId, doc->id, doc->title, doc->isProtected});
    }
}

void CoursePdfSectionViewModel::download(qint64 documentId)
{
    runDetached(downloadTask(documentId), lcPdf(), "download");
}

// writableLocation() gives an empty string when it cannot determine a place, so the result can be
// empty and downloadTask() tests for that.
QString CoursePdfSectionViewModel::downloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    return folder;
}

// Joins text instead of using QUrl::resolved(), which would drop the base path for an address
// starting with a slash. Trailing slashes are cut so the join does not double them: a base ending
// in /v1/ gives /v1/files/7 for both files/7 and /files/7.
QUrl CoursePdfSectionViewModel::resolveDownloadUrl(const QString &url, const QUrl &baseUrl)
{
    if (url.startsWith(QLatin1String("http"))) {
        return QUrl(url);
    }
    QString base = baseUrl.toString();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return QUrl(base + (url.startsWith(QLatin1Char('/')) ? url : QStringLiteral("/") + url));
}

QCoro::Task<std::optional<QString>> CoursePdfSectionViewModel::downloadTask(qint64 documentId)
{
    // An unknown id or a protected document ends the task without a snack message.
    const std::optional<CoursePdfDoc> doc = documentById(documentId);
    // View-only documents are never saved.
    if (!doc || doc->isProtected) {
        co_return std::nullopt;
    }
    QPointer<CoursePdfSectionViewModel> self(this);
    std::optional<QString> saved;
    try {
        const PdfDownloadLink link = co_await m_container.repository().issuePdfDownload(m_courseId, doc->id);
        // The object may have been destroyed during the wait, and m_container is used again below,
        // so this check comes first.
        if (!self) {
            co_return std::nullopt;
        }
        const QString folder = downloadFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            throw StateError(QStringLiteral("no folder to save the file in"));
        }
        // The name comes from the server: it is reduced to one plain file name inside the folder.
        const QString name = CourseTexts::pdfFileName(doc->title);
        const QString path = QDir(folder).filePath(name);
        // A plain name has the folder itself as its parent path. A name such as sub/a.pdf would
        // have Downloads/sub, which differs, and the task stops before the file is requested.
        if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()) {
            throw StateError(QStringLiteral("file name leaves the download folder"));
        }
        const QUrl url = resolveDownloadUrl(link.url, m_container.apiClient().baseUrl());

        // A client of its own: none of the API client's headers, tokens or signing, but the
        // same trust store and the same pin when the address is on the API host.
        auto client = std::make_unique<QNetworkAccessManager>();
        ApiPins::guard(client.get());
        QNetworkRequest request(url);
        request.setSslConfiguration(m_container.apiClient().transport().sslConfiguration());
        // Declared after client, so it is destroyed first, while the manager it came from still
        // exists.
        std::unique_ptr<QNetworkReply> reply(client->get(request));
        co_await reply.get();
        // Failures read like the API client's, so the student gets the same sentences.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Awaiting the reply does not throw on a network failure. An invalid status means no HTTP
        // answer came, unlike a 404, which is handled below.
        if (!status.isValid()) {
            const ApiErrorKind kind = ApiPins::refusedCertificate(reply.get()) ? ApiErrorKind::badCertificate
                                                                               : ApiErrorKind::connectionError;
            throw ApiException(kind, ApiRequest::get(url.toString()), std::nullopt,
                               {ApiUnderlyingError::Type::socket, reply->errorString()});
        }
        if (status.toInt() < 200 || status.toInt() > 299) {
            ApiResponse response;
            response.status = status.toInt();
            throw ApiException(ApiErrorKind::badResponse, ApiRequest::get(url.toString()), response);
        }
        const QByteArray bytes = reply->readAll();
        // QSaveFile writes to a temporary file and puts it in place on commit(). If a step fails,
        // the temporary file is discarded and an older file at this path stays as it was; on
        // success that file is replaced.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            throw StateError(QStringLiteral("cannot write ") + path);
        }
        saved = path;
    } catch (...) {
        const QString message = ApiMessages::messageFrom(std::current_exception());
        if (self) {
            emit snackRequested(message);
        }
        co_return std::nullopt;
    }
    // The file is already saved even if the page closed meanwhile, so only the message depends on
    // self; the path is returned either way.
    if (self) {
        emit snackRequested(QStringLiteral("دانلود شد: ") + *saved);
    }
    co_return saved;
}

} // namespace lms
