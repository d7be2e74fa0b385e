/*
 * Moves a page between loading, failed and answered, and here tells the owner only when the
 * loading flag or the error really changes.
 */
#include "resources/PageLoad.h"

#include "resources/CourseListResource.h"

namespace lms {

void PageLoad::follow(const CourseListResource &list)
{
    // Set ahead of set(), so the owner's callback already reads the new value.
    m_answered = list.hasValue();
    set(!list.hasValue() && !list.error(), list.hasValue() ? std::nullopt : list.error());
}

void PageLoad::startOver()
{
    dropAwaited();
    m_answered = false;
    set(true, std::nullopt);
}

void PageLoad::showsCachedCopy()
{
    m_answered = true;
    set(false, std::nullopt);
}

void PageLoad::set(bool loading, std::optional<QString> error)
{
    if (loading == m_loading && error == m_error) {
        return;
    }
    m_loading = loading;
    m_error = std::move(error);
    m_changed();
}

} // namespace lms
