/*
 * Calls the client's repository against a live server, operation after operation, to show that
 * requests and parsed replies agree on both sides. The fixture signs in the demo student, whose
 * seeded courses, notes, bookmarks, purchases and tickets the tests build on. One test follows
 * learning, from an owned course through playback, notes and PDFs to a booked call; the other
 * follows the account, payments and support. Both carry ids from one reply into the next call, and
 * several expected counts depend on the seed, so the steps can't be reordered freely.
 */
#include "ClientAgainstServer.h"
#include "async/BlockingWait.h"
#include "records/CourseBrowse.h"
#include "repository/LmsRepository.h"

#include <QFile>
#include <QTemporaryDir>

using namespace lms;

namespace {

class EveryOperation : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        ClientAgainstServer::SetUp();
        signIn();
    }
    LmsRepository &repo() { return container->repository(); }

    // Picks the first owned course that has chapters or a lesson count, then loads its detail,
    // because the tests need the lessons themselves. The ASSERT macros can't be used in a function
    // that returns a value, so finding none records a failure and returns an empty course; the
    // caller has to stop on its own check.
    Course ownedCourse()
    {
        const auto mine = blockingWait(repo().myCoursesCached());
        for (const Course &course : mine.items) {
            if (!course.fasls.isEmpty() || course.lessonCount > 0) {
                return blockingWait(repo().courseDetailCached(course.id)).item;
            }
        }
        ADD_FAILURE() << "the demo student owns no course with lessons";
        return {};
    }

    // Filters the whole catalogue on the client side. The payment test takes two entries from it,
    // so it checks the size before indexing.
    QList<Course> notOwnedCourses()
    {
        return CourseBrowse::apply(CourseBrowseFilter::notPurchased, blockingWait(repo().catalogCached()).items,
                                   QString());
    }
};

// A short silent WAV recording.
QByteArray silentWav()
{
    // With the 8000 samples a second and two bytes a sample given to the header below, 8000 zero
    // bytes last half a second, in line with the 500 passed to replyTicketVoice.
    QByteArray pcm(8000, '\0');
    QByteArray wav = "RIFF";
    const auto le32 = [](quint32 v) { return QByteArray::fromRawData(reinterpret_cast<const char *>(&v), 4); };
    const auto le16 = [](quint16 v) { return QByteArray::fromRawData(reinterpret_cast<const char *>(&v), 2); };
    wav += le32(static_cast<quint32>(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000)
        + le32(16000) + le16(2) + le16(16) + "data" + le32(static_cast<quint32>(pcm.size())) + pcm;
    return wav;
}

} // namespace

TEST_F(EveryOperation, CoursesLearningAndPlayback)
{
    const Course course = ownedCourse();
    ASSERT_TRUE(course.hasPurchase);
    // ownedCourse() has just loaded the course list through the cached call, so a copy must be
    // there to peek at.
    EXPECT_TRUE(blockingWait(repo().peekMyCoursesCache()).has_value());

    const auto lessons = course.flatLessons();
    // An iterator into lessons, used until the end of the test; lessons must stay alive and
    // unchanged meanwhile.
    const auto playable = std::find_if(lessons.begin(), lessons.end(), [](const Lesson &l) { return l.isPlayable(); });
    ASSERT_NE(playable, lessons.end());

    const PlaybackSession session = blockingWait(repo().startPlayback(playable->id));
    EXPECT_FALSE(session.sessionToken.isEmpty());
    EXPECT_TRUE(session.mediaUrl.startsWith(QStringLiteral("https://")));
    blockingWait(repo().heartbeat(session.sessionToken, 12, 8, true));
    // Opens a second session for the same lesson while the first is still open. Each is ended with
    // its own token, so ending this one must not be confused with ending the first.
    const PlaybackSession prefetched = blockingWait(repo().startPlayback(playable->id, true));
    blockingWait(repo().endPlayback(prefetched.sessionToken));
    blockingWait(repo().completeLesson(playable->id));
    blockingWait(repo().endPlayback(session.sessionToken));

    const LessonNote note = blockingWait(repo().createLessonNote(playable->id, QStringLiteral("نکته مهم"), 42));
    EXPECT_EQ(note.positionSeconds, 42);
    EXPECT_EQ(blockingWait(repo().updateLessonNote(note.id, QStringLiteral("نکته اصلاح شده"))).body,
              QStringLiteral("نکته اصلاح شده"));
    const auto notes = blockingWait(repo().lessonNotes(playable->id));
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [&](const LessonNote &n) { return n.id == note.id; }));
    blockingWait(repo().deleteLessonNote(note.id));
    // Called without a lesson id, so it looks beyond the lesson whose note was just deleted.
    EXPECT_FALSE(blockingWait(repo().lessonNotes()).isEmpty()) << "the seeded notes remain";

    const BookmarkItem bookmark
        = blockingWait(repo().saveBookmark(QStringLiteral("lesson"), std::nullopt, playable->id, 30));
    EXPECT_TRUE(bookmark.isLesson());
    // A bookmark is removed by its kind and lesson, the same values it was saved with, not by an
    // id from the reply.
    blockingWait(repo().removeBookmark(QStringLiteral("lesson"), std::nullopt, playable->id));
    // The new bookmark is gone; the seeded lesson and chapter bookmarks remain.
    const QList<BookmarkItem> bookmarks = blockingWait(repo().bookmarks());
    // Fatal, because the checks after it count within these two: one lesson bookmark, which leaves
    // the other for a chapter.
    ASSERT_EQ(bookmarks.size(), 2);
    EXPECT_TRUE(std::none_of(bookmarks.begin(), bookmarks.end(),
                             [&](const BookmarkItem &b) { return b.lessonId == playable->id; }));
    EXPECT_EQ(std::count_if(bookmarks.begin(), bookmarks.end(), [](const BookmarkItem &b) { return b.isLesson(); }), 1);

    const StudentStats stats = blockingWait(repo().studentStats());
    EXPECT_EQ(stats.daily.size(), 30);
    const QList<MeetingEvent> meetings = blockingWait(repo().studentMeetings());
    ASSERT_FALSE(meetings.isEmpty());
    EXPECT_TRUE(std::any_of(meetings.begin(), meetings.end(), [](const MeetingEvent &m) {
        return m.title == QStringLiteral("رفع اشکال پایتون") && m.meetingUrl.startsWith(QStringLiteral("https://"));
    }));

    const auto pdfs = blockingWait(repo().coursePdfs(course.id));
    ASSERT_FALSE(pdfs.isEmpty());
    // Streaming takes the first document whether or not it is protected, while a download link is
    // requested further down only for one that is not.
    const QByteArray pdf
        = blockingWait(repo().downloadAuthBytes(LmsRepository::coursePdfStreamPath(course.id, pdfs.front().id)));
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    const auto downloadable
        = std::find_if(pdfs.begin(), pdfs.end(), [](const CoursePdfDoc &d) { return !d.isProtected; });
    ASSERT_NE(downloadable, pdfs.end());
    const PdfDownloadLink link = blockingWait(repo().issuePdfDownload(course.id, downloadable->id));
    EXPECT_FALSE(link.url.isEmpty());

    const CallSlotsPayload offered = blockingWait(repo().courseCallSlots(course.id));
    ASSERT_FALSE(offered.callSlots.isEmpty());
    // Books a slot straight from the offer, so the test needs no fixed time that could go stale.
    const CallBooking booked = blockingWait(repo().bookCourseCall(course.id, offered.callSlots.front()));
    EXPECT_FALSE(booked.startsAt.isEmpty());
    EXPECT_FALSE(blockingWait(repo().myCourseCallBookings(course.id)).isEmpty());
}

TEST_F(EveryOperation, AccountPaymentsAndSupport)
{
    const UserAccount me = blockingWait(repo().me());
    EXPECT_EQ(blockingWait(repo().updateProfile(QStringLiteral("سارا محمدی"))).name, QStringLiteral("سارا محمدی"));
    // The picture is embedded as base64 text, so the test needs no image on disk. The id is
    // compared with the earlier account to show that the upload updated the same user.
    const UserAccount withAvatar = blockingWait(repo().uploadAvatarBytes(QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")));
    EXPECT_TRUE(withAvatar.avatarUrl.has_value());
    EXPECT_EQ(withAvatar.id, me.id);
    const ContactInfo contact = blockingWait(repo().publicContact());
    EXPECT_EQ(contact.telegramId, QStringLiteral("tarnik_support"));
    EXPECT_EQ(contact.whatsappPhone, QStringLiteral("+989120000001"));
    EXPECT_TRUE(contact.hasTelegram() && contact.hasWhatsapp());
    const PublicPaymentMethods methods = blockingWait(repo().paymentMethods());
    EXPECT_TRUE(methods.zarinpalEnabled || methods.shebaEnabled);

    const QList<Course> forSale = notOwnedCourses();
    // Two courses are needed so that the online payment and the Sheba reservation each get their
    // own and neither purchase stands in the other's way.
    ASSERT_GE(forSale.size(), 2);
    const CouponQuote quote = blockingWait(repo().previewCoupon(forSale[0].id, QStringLiteral("TARNIK20")));
    EXPECT_TRUE(quote.valid);
    EXPECT_LT(quote.payableToman, quote.originalAmountToman);
    const PurchaseStart start = blockingWait(repo().startPayment(forSale[0].id, 1, QString()));
    EXPECT_FALSE(start.paymentUrl.isEmpty());
    EXPECT_FALSE(blockingWait(repo().paymentStatus(start.purchaseId)).isEmpty());
    const ShebaReserveResult reserve = blockingWait(repo().reserveShebaPayment(forSale[1].id, 2, QString(), QString()));
    EXPECT_GT(reserve.amountToman, 0);
    blockingWait(repo().submitShebaPaymentInfo(reserve.purchaseId, QStringLiteral("پیگیری ۴۴۵۵")));

    const auto purchases = blockingWait(repo().myPurchases());
    // The loop keeps the first match for each and ignores later ones. An installment to pay online
    // is not taken from a Sheba purchase, whereas one to extend may come from any purchase. Both
    // can end up being the same installment.
    std::optional<PurchaseInstallment> payable;
    std::optional<PurchaseInstallment> extendable;
    for (const PurchaseRecord &p : purchases) {
        for (const PurchaseInstallment &i : p.installments) {
            if (i.canPay && !payable && !p.isShebaReserve()) {
                payable = i;
            }
            if (i.canExtend && !extendable) {
                extendable = i;
            }
        }
    }
    ASSERT_TRUE(payable.has_value());
    EXPECT_FALSE(blockingWait(repo().payInstallment(payable->id)).paymentUrl.isEmpty());
    ASSERT_TRUE(extendable.has_value());
    EXPECT_TRUE(blockingWait(repo().extendInstallment(extendable->id)).extendedAt.has_value());
    blockingWait(repo().submitShebaInstallmentInfo(payable->id, QStringLiteral("واریز ۱۲")));

    // Fetched before the new ticket exists. The unread flag in this snapshot is used at the end to
    // find the seeded ticket.
    const auto tickets = blockingWait(repo().studentTickets());
    ASSERT_FALSE(tickets.isEmpty());
    const SupportTicket created = blockingWait(repo().createTicket(
        QStringLiteral("مشکل پخش"), QStringLiteral("ویدیو باز نمی‌شود"), std::nullopt));
    EXPECT_EQ(created.subject, QStringLiteral("مشکل پخش"));
    // The opening message and this reply make two.
    EXPECT_GE(blockingWait(repo().replyTicket(created.id, QStringLiteral("هنوز هم"))).messages.size(), 2);
    QTemporaryDir dir;
    QFile clip(dir.filePath(QStringLiteral("reply.wav")));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write(silentWav());
    // Closing flushes the buffered bytes to disk, so the upload, which gets only the file name,
    // finds the whole clip. The directory is deleted when dir goes out of scope at the end of the
    // test.
    clip.close();
    blockingWait(repo().replyTicketVoice(created.id, clip.fileName(), 500, QStringLiteral("پیام صوتی")));
    // Read again to get the id of the voice message, which the stream path needs. Opening this
    // ticket must not touch the unread count, still expected to be 1 below.
    const SupportTicket withVoice = blockingWait(repo().studentTicket(created.id));
    const auto voice = std::find_if(withVoice.messages.begin(), withVoice.messages.end(),
                                    [](const SupportMessage &m) { return m.hasVoice; });
    ASSERT_NE(voice, withVoice.messages.end());
    EXPECT_TRUE(blockingWait(repo().downloadAuthBytes(LmsRepository::ticketVoiceStreamPath(created.id, voice->id)))
                    .startsWith("RIFF"));
    EXPECT_EQ(blockingWait(repo().studentUpdateTicketStatus(created.id, QStringLiteral("closed"))).status,
              QStringLiteral("closed"));
    // Only the seeded staff answer is unread; reading it clears the count.
    EXPECT_EQ(blockingWait(repo().studentUnreadTicketCount()), 1);
    const auto unread = std::find_if(tickets.begin(), tickets.end(), [](const SupportTicket &t) { return t.isUnread; });
    ASSERT_NE(unread, tickets.end());
    blockingWait(repo().studentTicket(unread->id));
    EXPECT_EQ(blockingWait(repo().studentUnreadTicketCount()), 0);
}
