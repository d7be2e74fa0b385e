#pragma once

#include "AppExport.h"
#include "payments/PaymentStatus.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace lms {

class WebAddressOpener;

// How the verdict of a gateway payment is waited for: the wait before the first question, the
// wait between the later ones, and how many questions before the client stops asking.
struct GatewayPolling {
    std::chrono::milliseconds firstWait;
    std::chrono::milliseconds laterWait;
    int attempts;
};

struct GatewayOutcome {
    enum Verdict {
        // The server reports the payment through: the course (or the instalment) is paid.
        Paid,
        Failed,
        // The attempts ran out with the payment still pending; the student may still be paying.
        Undecided,
        // The browser was not given the page; `refusal` is the sentence for the student.
        NotOpened,
        // The page that asked went away while waiting.
        Gone,
    };
    Verdict verdict;
    QString refusal;
};

// The one way a payment goes through the gateway: the server's payment page is handed to the
// browser, then `ask` is put the question until the payment opens the course or fails.
// `opened` runs once the browser has the page. An exception of `ask` ends the wait and reaches
// the caller; an `ask` that wants to try again after a failure catches it and answers Pending.
LMS_APP_EXPORT QCoro::Task<GatewayOutcome> payThroughGateway(QObject &owner, WebAddressOpener &opener,
                                                             QString paymentUrl, GatewayPolling polling,
                                                             std::function<QCoro::Task<PaymentStatus>()> ask,
                                                             std::function<void()> opened = {});

} // namespace lms
