#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace lms {

// Downloads image bytes by plain HTTP(S): a client of its own (never the API client, no
// authorisation), at most 20 seconds to connect, header accept "image/*,*/*". Throws
// StateError "HTTP <status>" outside 200..299, "empty body" for no bytes, and the network
// error's text when there was no answer at all. Only http and https addresses are fetched.
QCoro::Task<QByteArray> fetchImageBytes(QString url);

} // namespace lms
