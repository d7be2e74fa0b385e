/*
 * Serves the two kinds of content that need no session: stored JPEG images and a small landing
 * page. The image route checks folder and name, opens the file below the data path and answers its
 * bytes; a failed step leaves through notFound(), which throws.
 */
#include "Routes.h"

#include <QFile>
#include <QFileInfo>

namespace lms::dev {

void registerFileRoutes(Router &router, ServerContext &context)
{
    // Covers, thumbnails and avatars: public images, fetched by the client's plain image loader.
    Route &storage
        = router.add("GET", QStringLiteral("/storage/{token}/{token}"), Access::Open, [&context](Request &request) {
              const QString folder = request.params[0];
              const QString name = request.params[1];
              // Only two folders are served, and the leading-dot test also refuses "..". The
              // suffix test is case sensitive: covers/7.jpg passes, covers/7.JPG answers 404.
              if ((folder != QLatin1String("covers") && folder != QLatin1String("avatars"))
                  || name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".jpg"))) {
                  notFound();
              }
              QFile file(context.dataPath(QStringLiteral("storage/%1/%2").arg(folder, name)));
              if (!file.open(QIODevice::ReadOnly)) {
                  notFound();
              }
              Response response = Response::bytes(file.readAll(), "image/jpeg");
              // 86400 seconds lets a client keep an image for one day, so a replaced file may show
              // late.
              response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=86400")));
              return response;
          });
    storage.readOnly = true;

    router
        .add("GET", QStringLiteral("/"), Access::Open,
             [](Request &) {
                 return Response::bytes("<!DOCTYPE html><html lang=\"fa\" dir=\"rtl\"><meta charset=\"utf-8\">"
                                        "<title>Tarnik LMS</title><p>سرور توسعهٔ ترنیک در حال اجراست.</p></html>",
                                        "text/html; charset=utf-8");
             })
        .readOnly
        = true;
}

} // namespace lms::dev
