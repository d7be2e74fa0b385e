#include "services/DialogFilePicker.h"

#include <QCoroSignal>

namespace lms {

QCoro::Task<std::optional<PickedFile>> DialogFilePicker::pickImageFile(QString startFolder)
{
    // One dialog at a time: a second pick while one is open is a cancel.
    if (m_waiting) {
        co_return std::nullopt;
    }
    m_waiting = true;
    m_answer.reset();
    emit openRequested(QUrl::fromLocalFile(startFolder));
    co_await qCoro(this, &DialogFilePicker::answered);
    std::optional<PickedFile> answer = std::move(m_answer);
    m_answer.reset();
    co_return answer;
}

void DialogFilePicker::accept(const QUrl &file)
{
    if (!m_waiting) {
        return;
    }
    // Closed before the waiting pick resumes, so a double answer cannot reach it twice.
    m_waiting = false;
    m_answer = PickedFile{file.toLocalFile(), {}};
    emit answered();
}

void DialogFilePicker::cancel()
{
    if (!m_waiting) {
        return;
    }
    m_waiting = false;
    m_answer.reset();
    emit answered();
}

} // namespace lms
