#pragma once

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

// The loading and error state of a page that shows one answer of the server: loading while it
// is awaited, and the failure's one sentence in place of the answer. The owning view model
// exposes `loading()` and `errorText()` and is told of every change.
class PageLoad {
public:
    explicit PageLoad(std::function<void()> changed) : m_changed(std::move(changed)) { }

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool failed() const { return m_error.has_value(); }
    [[nodiscard]] QString errorText() const { return m_error.value_or(QString()); }

    // Awaits `answer` and hands it to `show` before the page stops loading, so the page never
    // shows an empty state in between. Nothing is touched once `owner` is gone. With
    // `showLoading` false the page keeps what it shows while the answer is awaited.
    template <typename T, typename Show>
    QCoro::Task<void> fetch(QObject &owner, QCoro::Task<T> answer, Show show, bool showLoading = true)
    {
        const QPointer<QObject> alive(&owner);
        m_loading = showLoading;
        m_error.reset();
        m_changed();
        std::optional<QString> failure;
        try {
            T value = co_await std::move(answer);
            if (!alive) {
                co_return;
            }
            show(std::move(value));
        } catch (...) {
            failure = ApiMessages::messageFrom(std::current_exception());
        }
        if (!alive) {
            co_return;
        }
        m_error = std::move(failure);
        m_loading = false;
        m_changed();
    }

private:
    std::function<void()> m_changed;
    bool m_loading = false;
    std::optional<QString> m_error;
};

} // namespace lms
