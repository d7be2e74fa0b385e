/*
 * Runs one course page: it loads the course, turns it into maps for QML, and handles the player,
 * bookmarks, payment checks and the page heading. A load shows the stored copy first if nothing is
 * on screen, then the repository's answer, and both go through show(). Bookmark changes, the check
 * on returning to the app and a finished payment all end in reloadTask(), so the page follows the
 * server instead of patching its own course. The coroutines can outlive the page, so they test a
 * QPointer after a suspension before they touch members again. After leave(), the heading stays
 * empty and no player opens.
 */
#include "course/CourseDetailViewModel.h"

#include "AppLogging.h"
#include "api/ApiMessages.h"
#include "async/Detached.h"
#include "checkout/CheckoutModel.h"
#include "course/CourseTexts.h"
#include "formats/TomanFormat.h"
#include "kit/UiKitText.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "resources/PageResources.h"
#include "session/AppContainer.h"
#include "session/SessionNotifier.h"
#include "storage/JsonCacheStore.h"
#include "support/ContactActions.h"

#include <QTimer>

namespace lms {

namespace {

QVariantMap lessonRow(const Lesson &lesson, const Course &course, bool descriptionOpen)
{
    const bool playable = lesson.isPlayable();
    const bool completed = lesson.isCompleted;
    // Progress shows only for a started, unfinished lesson: 40 percent shows, while 0 percent or a
    // completed lesson does not. The mark entries merged in at the end replace any entry here with
    // the same key.
    QVariantMap row{
        {QStringLiteral("id"), lesson.id},
        {QStringLiteral("title"), lesson.title},
        {QStringLiteral("sortOrder"), lesson.sortOrder},
        {QStringLiteral("coverUrl"), lesson.coverUrl.value_or(QString())},
        {QStringLiteral("playable"), playable},
        {QStringLiteral("locked"), CourseTexts::isLocked(lesson)},
        {QStringLiteral("instalmentLocked"), CourseTexts::isInstalmentLocked(lesson)},
        {QStringLiteral("completed"), completed},
        {QStringLiteral("progressPercent"), lesson.progressPercent},
        {QStringLiteral("showsProgress"), !completed && lesson.progressPercent > 0},
        {QStringLiteral("subtitle"), CourseTexts::lessonSubtitle(lesson, course.hasPurchase)},
        {QStringLiteral("bookmarked"), course.bookmarkedLessonIds.contains(lesson.id)},
        {QStringLiteral("description"), lesson.description.trimmed()},
        {QStringLiteral("descriptionOpen"), descriptionOpen},
    };
    // The trailing mark and its percent, ready to show.
    row.insert(UiKitText::lessonMarkMap(lesson, playable));
    return row;
}

} // namespace

CourseDetailViewModel::CourseDetailViewModel(AppContainer &container, PageResources &resources, AppRouter &router,
                                             qint64 courseId, std::optional<qint64> lessonId,
                                             std::optional<qint64> startSeconds, QObject *parent)
    : QObject(parent), m_container(container), m_router(router), m_resources(&resources), m_courseId(courseId),
      m_lessonInput(lessonId), m_startSeconds(startSeconds),
      m_checkout(new CheckoutModel(*this, container.repository(), resources)),
      m_contact(new ContactActions(resources, {}, this))
{
    // Created with the page: the first load starts at once.
    m_load.startOver();
    // Comes last because QCoro tasks start at once: reloadTask() runs up to its first suspension
    // inside this constructor and needs the members above to be set.
    reload();
}

QVariantMap CourseDetailViewModel::progressSummary() const
{
    return m_course ? UiKitText::summaryMap(*m_course) : QVariantMap();
}

QString CourseDetailViewModel::metaLine() const
{
    return m_course ? CourseTexts::heroMetaLine(*m_course) : QString();
}

QVariantMap CourseDetailViewModel::price() const
{
    if (!m_course) {
        return {};
    }
    // An invalid quote is treated like no quote: the course price applies, and the original price
    // and discount stay empty.
    const bool counts = m_couponQuote && m_couponQuote->valid;
    // The payable amount is taken from the quote, not calculated here. A valid quote with original
    // 500,000, discount 100,000 and payable 400,000 fills all three entries.
    const qint64 payable = counts ? m_couponQuote->payableToman : m_course->priceToman;
    QVariantMap out;
    out[QStringLiteral("original")] = counts ? TomanFormat::labeled(m_couponQuote->originalAmountToman) : QString();
    out[QStringLiteral("payable")]
        = payable == 0 ? QStringLiteral("رایگان با کد تخفیف") : TomanFormat::labeled(payable);
    out[QStringLiteral("discount")] = counts && m_couponQuote->discountToman > 0
        ? QStringLiteral("تخفیف ") + TomanFormat::labeled(m_couponQuote->discountToman)
        : QString();
    return out;
}

QVariantList CourseDetailViewModel::fasls() const
{
    QVariantList out;
    if (!m_course) {
        return out;
    }
    for (const Fasl &fasl : m_course->fasls) {
        QVariantList lessons;
        qsizetype completed = 0;
        for (const Lesson &lesson : fasl.lessons) {
            // The open state travels with the row, so an outline that is rebuilt after a reload
            // keeps its descriptions open.
            lessons.append(lessonRow(lesson, *m_course, m_openDescriptions.contains(lesson.id)));
            completed += lesson.isCompleted ? 1 : 0;
        }
        // The heading inserts the number before the title, so a percent sign followed by a digit
        // inside a title is not taken for a placeholder. A chapter with 2 of 5 lessons completed
        // counts "2/5"; one without lessons gets an empty counter instead of "0/0".
        out.append(QVariantMap{
            {QStringLiteral("id"), fasl.id},
            {QStringLiteral("heading"), QStringLiteral("فصل %1: %2").arg(fasl.sortOrder).arg(fasl.title)},
            {QStringLiteral("counter"),
             fasl.lessons.isEmpty() ? QString() : QStringLiteral("%1/%2").arg(completed).arg(fasl.lessons.size())},
            {QStringLiteral("bookmarked"), m_course->bookmarkedFaslIds.contains(fasl.id)},
            {QStringLiteral("description"), fasl.description.trimmed()},
            {QStringLiteral("lessons"), lessons},
        });
    }
    return out;
}

QString CourseDetailViewModel::statusMessage() const
{
    return m_notice ? CheckoutTexts::noticeText(*m_notice) : QString();
}

QString CourseDetailViewModel::statusTone() const
{
    // Without a notice the tone comes from a default one, whose status is Pending, so QML gets a
    // tone name even while the text is empty.
    return CheckoutTexts::noticeTone(m_notice.value_or(CheckoutNotice{}));
}

void CourseDetailViewModel::reload()
{
    runDetached(reloadTask(), lcCourse(), "course reload");
}

QCoro::Task<void> CourseDetailViewModel::reloadTask()
{
    // The page may be destroyed during any co_await below, and only this pointer can tell
    // afterwards.
    QPointer<CourseDetailViewModel> self(this);
    const qint64 courseId = m_courseId;
    std::optional<Json> cached;
    try {
        cached = co_await JsonCacheStore::instance().readMap(QStringLiteral("course_%1").arg(courseId));
    } catch (const std::exception &e) {
        // An unreadable stored copy costs only the early display; the load from the repository
        // goes on.
        qCWarning(lcCourse) << "cached course unreadable:" << e.what();
    }
    if (!self) {
        co_return;
    }
    // m_course is tested after the wait, because another reload may have shown a course meanwhile
    // and the stored copy must not replace it.
    if (cached && !m_course) {
        const auto data = cached->find("data");
        if (data != cached->end() && data->is_object()) {
            try {
                // Parsing comes first: if it throws, neither the page nor the load state has
                // changed.
                show(Course::fromJson(*data));
                m_load.showsCachedCopy();
            } catch (const std::exception &e) {
                qCWarning(lcCourse) << "cached course unreadable:" << e.what();
            }
        }
    }
    // A failure while a course is shown changes nothing on the page.
    const std::optional<QString> failure
        = co_await m_load.fetch(*this, m_container.repository().courseDetailCached(courseId),
                                [this](CachedItemResult<Course> answer) {
                                    // Cleared before show(), whose changed() then announces the
                                    // new course and the vanished error together. A failed load
                                    // does not get here, so the error stays.
                                    m_actionError.reset();
                                    show(std::move(answer.item));
                                },
                                {.showLoading = !m_course, .keepShownOnFailure = true});
    // The steps below follow only a successful load.
    if (!self || failure) {
        co_return;
    }
    try {
        PublicPaymentMethods methods = co_await m_container.repository().paymentMethods();
        if (!self) {
            co_return;
        }
        // Assigned only on success, so a failed request leaves the previously known methods in
        // place.
        m_paymentMethods = methods;
        emit changed();
    } catch (const std::exception &e) {
        qCInfo(lcCourse) << "payment methods unavailable:" << e.what();
    }
    // The catch above can be reached after the page is gone, so the pointer is tested again before
    // m_resources is read.
    if (!self) {
        co_return;
    }
    // Bookmark and payment flows end in this task too, so their effect on these two lists is
    // covered here.
    if (m_resources) {
        m_resources->invalidateMyCourses();
        m_resources->invalidateCatalog();
    }
}

void CourseDetailViewModel::show(Course course)
{
    // Copied before the move below overwrites the old course, because the title is compared
    // afterwards.
    const QString oldTitle = m_course ? m_course->title : QString();
    const bool first = !m_course;
    m_course = std::move(course);
    // A lesson the server no longer lists takes its open accordion with it.
    for (auto it = m_openDescriptions.begin(); it != m_openDescriptions.end();) {
        // erase() returns the next iterator, which is why the loop header has no increment;
        // advancing an erased iterator would be invalid.
        it = m_course->lessonById(*it) ? std::next(it) : m_openDescriptions.erase(it);
    }
    emit courseChanged();
    emit changed();
    if (first || m_course->title != oldTitle) {
        scheduleHeading();
    }
    // The first course shown may be the stored copy, so the player can open before the server has
    // answered.
    if (first) {
        tryAutoOpen();
    }
}

void CourseDetailViewModel::scheduleHeading()
{
    // Runs on the next pass of the event loop and is dropped if the page is destroyed first. The
    // title is read only then, so two quick calls both see the latest one and the second emits
    // nothing.
    QTimer::singleShot(0, this, [this] {
        if (m_left) {
            return;
        }
        const QString heading = m_course ? m_course->title.trimmed() : QString();
        if (heading != m_heading) {
            m_heading = heading;
            emit headingChanged();
        }
    });
}

void CourseDetailViewModel::leave()
{
    // Set first, so that a heading update or a player opening already queued on a timer finds it
    // and does nothing. A second call finds the heading empty and emits no signal.
    m_left = true;
    if (!m_heading.isEmpty()) {
        m_heading.clear();
        emit headingChanged();
    }
}

void CourseDetailViewModel::tryAutoOpen()
{
    // Without a requested lesson, or before a course is there, nothing is marked as tried.
    if (m_autoOpenTried || !m_lessonInput || !m_course) {
        return;
    }
    // The attempt belongs to the first course shown; later reloads never open the player.
    m_autoOpenTried = true;
    const std::optional<Lesson> lesson = m_course->lessonById(*m_lessonInput);
    if (!lesson || !lesson->hasVideo || !lesson->isUnlocked) {
        return;
    }
    // Records that the opening was queued; openPlayer() can still decline it when the timer fires.
    m_autoOpenDone = true;
    const std::optional<qint64> seek = m_startSeconds;
    // The lesson is captured as a copy, since a reload may replace m_course before the timer
    // fires.
    QTimer::singleShot(0, this, [this, lesson = *lesson, seek] { openPlayer(lesson, seek); });
}

std::optional<PlayerPageInputs> CourseDetailViewModel::playerInputs(const Lesson &lesson,
                                                                    std::optional<qint64> seekSeconds) const
{
    const SessionState &session = m_container.session().state();
    // Without a course or a signed-in user there are no inputs, and openPlayer() then emits
    // nothing.
    if (!m_course || !session.user) {
        return std::nullopt;
    }
    PlayerPageInputs inputs;
    inputs.lesson = lesson;
    inputs.course = *m_course;
    inputs.user = *session.user;
    // The player works out the next lesson from the course and moves on by itself; the callback
    // only allows its completed banner.
    inputs.onOpenNext = [] {};
    inputs.seekSeconds = seekSeconds;
    return inputs;
}

void CourseDetailViewModel::openPlayer(const Lesson &lesson, std::optional<qint64> seekSeconds)
{
    // Tests for the left page here because every way into the player passes through this method: a
    // tapped lesson, the main button and the queued automatic opening.
    if (m_left) {
        return;
    }
    if (const auto inputs = playerInputs(lesson, seekSeconds)) {
        emit openPlayerRequested(*inputs);
    }
}

void CourseDetailViewModel::openLesson(qint64 lessonId)
{
    if (!m_course) {
        return;
    }
    // The id is looked up in the current course, so a tap on a row whose lesson has since
    // disappeared, or is not playable, does nothing.
    const std::optional<Lesson> lesson = m_course->lessonById(lessonId);
    if (lesson && lesson->isPlayable()) {
        openPlayer(*lesson);
    }
}

void CourseDetailViewModel::playPrimary()
{
    if (!m_course) {
        return;
    }
    if (const std::optional<Lesson> lesson = m_course->primaryActionLesson()) {
        openPlayer(*lesson);
    }
}

void CourseDetailViewModel::toggleLessonBookmark(qint64 lessonId)
{
    runDetached(toggleLessonBookmarkTask(lessonId), lcCourse(), "lesson bookmark");
}

void CourseDetailViewModel::toggleFaslBookmark(qint64 faslId)
{
    runDetached(toggleFaslBookmarkTask(faslId), lcCourse(), "chapter bookmark");
}

QCoro::Task<void> CourseDetailViewModel::toggleLessonBookmarkTask(qint64 lessonId)
{
    if (!m_course) {
        co_return;
    }
    const std::optional<Lesson> lesson = m_course->lessonById(lessonId);
    if (!lesson) {
        co_return;
    }
    // The direction is decided from the course on screen, before any request: bookmarked means
    // remove, otherwise save.
    const bool bookmarked = m_course->bookmarkedLessonIds.contains(lessonId);
    co_await toggleBookmark(QStringLiteral("lesson"), lessonId, lesson->faslId, bookmarked);
}

QCoro::Task<void> CourseDetailViewModel::toggleFaslBookmarkTask(qint64 faslId)
{
    if (!m_course) {
        co_return;
    }
    const bool bookmarked = m_course->bookmarkedFaslIds.contains(faslId);
    // For a chapter, the id and the chapter id are the same number.
    co_await toggleBookmark(QStringLiteral("fasl"), faslId, faslId, bookmarked);
}

// The parameters are taken by value, so they stay valid in the coroutine while the request runs.
QCoro::Task<void> CourseDetailViewModel::toggleBookmark(QString kind, qint64 id, std::optional<qint64> faslId,
                                                        bool bookmarked)
{
    QPointer<CourseDetailViewModel> self(this);
    const bool isLesson = kind == QLatin1String("lesson");
    const std::optional<qint64> lessonId = isLesson ? std::optional<qint64>(id) : std::nullopt;
    std::exception_ptr failure;
    try {
        LmsRepository &repository = m_container.repository();
        if (bookmarked) {
            // Removing names just one id, saving a lesson names two. Lesson 7 in chapter 3 is
            // saved with 3 and 7 but removed with 7 alone; chapter 3 is saved and removed with 3
            // alone.
            co_await repository.removeBookmark(kind, isLesson ? std::nullopt : faslId, lessonId);
        } else {
            co_await repository.saveBookmark(kind, faslId, lessonId);
        }
    } catch (...) {
        // Kept instead of handled here, so that the test for a living page comes before the error
        // is written to a member.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        m_actionError = ApiMessages::messageFrom(failure);
        emit changed();
        co_return;
    }
    // No bookmark flag is flipped locally; the mark changes when the reloaded course arrives, and
    // that load also clears an earlier action error.
    co_await reloadTask();
}

void CourseDetailViewModel::setDescriptionOpen(qint64 lessonId, bool open)
{
    // Only remembered: the accordion on screen has opened or closed itself already, and
    // announcing a change here would rebuild every row of the outline.
    if (open && m_course && m_course->lessonById(lessonId)) {
        m_openDescriptions.insert(lessonId);
    } else if (!open) {
        // Closing needs no lookup, so the id of a lesson that is gone can still be removed.
        m_openDescriptions.remove(lessonId);
    }
}

void CourseDetailViewModel::applicationBecameActive()
{
    runDetached(resumeCheck(), lcCourse(), "resume check");
}

QCoro::Task<void> CourseDetailViewModel::resumeCheck()
{
    QPointer<CourseDetailViewModel> self(this);
    if (m_pendingPurchaseId) {
        std::optional<PaymentStatus> status;
        try {
            status = paymentStatusFromWire(co_await m_container.repository().paymentStatus(*m_pendingPurchaseId));
        } catch (const std::exception &e) {
            // A failed question leaves the status empty, which equals neither value below. The
            // pending id is kept, and the next return to the app asks again.
            qCInfo(lcCourse) << "payment status unavailable:" << e.what();
        }
        if (!self) {
            co_return;
        }
        if (status == PaymentStatus::Paid) {
            // afterPaidSuccess() reloads the course itself, so returning here avoids a second
            // load.
            co_await afterPaidSuccess();
            co_return;
        }
        if (status == PaymentStatus::Failed) {
            m_notice = CheckoutNotice::of(PaymentStatus::Failed);
            // Ends the questions about this purchase; the reload below still runs, and the failure
            // notice stays because a reload does not touch m_notice.
            m_pendingPurchaseId.reset();
            emit changed();
        }
    }
    co_await reloadTask();
}

QCoro::Task<void> CourseDetailViewModel::afterPaidSuccess()
{
    QPointer<CourseDetailViewModel> self(this);
    m_notice = CheckoutNotice::of(PaymentStatus::Paid);
    // Dropped before the reload suspends, so a return to the app in the meantime does not ask
    // about this purchase again.
    m_pendingPurchaseId.reset();
    emit changed();
    if (m_resources) {
        m_resources->invalidateMyPurchases();
    }
    co_await reloadTask();
    // Has to follow the reload, because hasPurchase comes from the course it brings. If that load
    // fails, the earlier course stays, and the prompt appears only if that one was already
    // purchased.
    if (self && m_course && m_course->hasPurchase) {
        emit callBookingPromptRequested(m_courseId);
    }
}

void CourseDetailViewModel::requestContact()
{
    // The page is passed as a parameter, not captured: a parameter is copied into the coroutine,
    // while captures would die with the lambda when this method returns.
    auto run = [](QPointer<CourseDetailViewModel> self) -> QCoro::Task<void> {
        try {
            const ContactInfo info = co_await self->m_container.repository().publicContact();
            if (!self) {
                co_return;
            }
            self->m_contact->show(info);
        } catch (const std::exception &e) {
            // The box keeps its plain sentence.
            qCInfo(lcCourse) << "contact unavailable:" << e.what();
        }
    };
    run(this);
}

void CourseDetailViewModel::goToPayments()
{
    m_router.go(QStringLiteral("/payments"));
}

void CourseDetailViewModel::setPendingPurchaseId(std::optional<qint64> purchaseId)
{
    // Emits nothing, unlike the setters below; resumeCheck() reads the id when the app becomes
    // active.
    m_pendingPurchaseId = purchaseId;
}

void CourseDetailViewModel::setCouponQuote(std::optional<CouponQuote> quote)
{
    // Emits without comparing, since price() has to be read again after each new or removed quote.
    m_couponQuote = std::move(quote);
    emit changed();
}

void CourseDetailViewModel::setNotice(std::optional<CheckoutNotice> notice)
{
    m_notice = std::move(notice);
    emit changed();
}

void CourseDetailViewModel::setActionError(std::optional<QString> error)
{
    // An unchanged error stays silent, so clearing one that is already empty does not refresh the
    // page.
    if (error != m_actionError) {
        m_actionError = std::move(error);
        emit changed();
    }
}

void CourseDetailViewModel::setBusy(bool busy)
{
    // Only a real switch is announced, so repeated calls with the same value cause no new reads in
    // QML.
    if (busy != m_busy) {
        m_busy = busy;
        emit changed();
    }
}

} // namespace lms
