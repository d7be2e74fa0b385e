#pragma once

#include "AppExport.h"
#include "api/ApiMessages.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace lms {

class CourseListResource;

// What a fetch does with the page while it waits and when it fails.
struct PageFetching {
    // Shows the spinner in place of the content while the answer is awaited; false keeps what
    // the page shows.
    bool showLoading = true;
    // Once the page shows an answer, a failure leaves it there: the sentence goes back to the
    // caller (for a line above the content) instead of replacing the content.
    bool keepShownOnFailure = false;
};

// The state of a page that shows an answer of the server, as `PageState` shows it: loading
// while the answer is awaited, the failure's one sentence in its place, empty when it held
// nothing, else the page's content. The owning view model exposes `loading()`, `errorText()`
// and `empty()` under those names, calls its `reload()` for the retry, and is told of every change.
class LMS_APP_EXPORT PageLoad {
public:
    using Fetching = PageFetching;

    explicit PageLoad(std::function<void()> changed) : m_changed(std::move(changed)) { }

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool failed() const { return m_error.has_value(); }
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }
    // An answer was shown since the page last started over.
    [[nodiscard]] bool answered() const { return m_answered; }
    // The answer arrived and left nothing to show: the page's empty message.
    [[nodiscard]] bool empty(bool nothingToShow) const { return !m_loading && !failed() && nothingToShow; }

    // A page over a run-long list (the catalogue, my courses) follows the list's state: loading
    // until it has a first list, its failure while it has none.
    void follow(const CourseListResource &list);
    // Back to the spinner with nothing shown, as when another filter's list is awaited.
    void startOver();
    // A copy kept on this device is on screen while the server is asked: no spinner, and a
    // failure of a fetch with `keepShownOnFailure` leaves the copy there.
    void showsCachedCopy();
    // An answer still awaited is dropped when it arrives: the page was hidden, or a newer fetch
    // decides what is shown.
    void dropAwaited() { ++m_generation; }

    // Awaits `answer` and hands it to `show` before the page stops loading, so the page never
    // shows an empty state in between. Nothing is touched once `owner` is gone or a later fetch
    // started. Gives back the failure's sentence, if any (also when it was shown as `errorText`).
    template <typename T, typename Show>
    QCoro::Task<std::optional<QString>> fetch(QObject &owner, QCoro::Task<T> answer, Show show, Fetching how = {})
    {
        const QPointer<QObject> alive(&owner);
        const quint64 generation = ++m_generation;
        m_loading = how.showLoading;
        m_error.reset();
        m_changed();
        std::optional<QString> failure;
        try {
            T value = co_await std::move(answer);
            if (!alive || generation != m_generation) {
                co_return std::nullopt;
            }
            show(std::move(value));
            m_answered = true;
        } catch (...) {
            failure = ApiMessages::messageFrom(std::current_exception());
        }
        if (!alive || generation != m_generation) {
            co_return std::nullopt;
        }
        if (!(failure && how.keepShownOnFailure && m_answered)) {
            m_error = failure;
        }
        m_loading = false;
        m_changed();
        co_return failure;
    }

private:
    void set(bool loading, std::optional<QString> error);

    std::function<void()> m_changed;
    bool m_loading = false;
    bool m_answered = false;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
};

} // namespace lms
