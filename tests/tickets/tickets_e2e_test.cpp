// The ticket box, the new-ticket form and the conversation, driven through their view models
// against the real embedded server, signed in as the demo student.
#include "ClientAgainstServer.h"
#include "CourseTestSupport.h"
#include "LibraryTestSupport.h"
#include "LocationLog.h"
#include "TicketsTestSupport.h"
#include "course/CourseDetailViewModel.h"
#include "navigation/AppRouter.h"
#include "repository/LmsRepository.h"
#include "resources/CourseListResource.h"
#include "resources/PageResources.h"
#include "session/SessionNotifier.h"
#include "shell/UnreadTicketsPoller.h"
#include "support/NewTicketViewModel.h"
#include "support/SupportPageViewModel.h"
#include "support/SupportTexts.h"
#include "support/TicketConversationViewModel.h"
#include "support/voice/VoiceClipPlayer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

using namespace lms;
using namespace std::chrono_literals;

namespace {

// Signs the demo student in for each test and holds what the view models are built on: page
// resources, router and unread poller. The models made by box() and conversation() are handed
// these objects, so a test keeps the models as locals: they are destroyed when the test body ends,
// before TearDown lets go of what they were given.
class TicketsEndToEnd : public test::ClientAgainstServer {
protected:
    void SetUp() override
    {
        // The base goes first because the container used by every object below comes from it.
        ClientAgainstServer::SetUp();
        // Clips played here go to a temporary folder of this test's own, out of the way of other
        // suites that look at the shared one.
        ASSERT_TRUE(clipFolder.isValid());
        m_savedTmp = qgetenv("TMPDIR");
        // Set before any player exists, so that a clip fetched later in the test already finds the
        // new folder.
        qputenv("TMPDIR", clipFolder.path().toUtf8());
        signIn();
        resources = std::make_unique<PageResources>(container->repository());
        router = std::make_unique<AppRouter>(container->session(), QStringLiteral("/catalog"));
        // The poller gets its number by calling this lambda, which reads the repository through
        // the fixture. The 150 ms interval is short so that tests waiting for the count to change
        // finish quickly.
        unread = std::make_unique<UnreadTicketsPoller>(
            [this] { return container->repository().studentUnreadTicketCount(); }, 150ms);
    }
    void TearDown() override
    {
        // Released in the reverse of the order they were made, and before the base's TearDown,
        // because the poller's lambda, the router and the resources all lean on the container.
        unread.reset();
        router.reset();
        resources.reset();
        ClientAgainstServer::TearDown();
        // qgetenv gives an empty value both for an unset variable and for one set to nothing;
        // either way the variable is removed here rather than restored as an empty string.
        if (m_savedTmp.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", m_savedTmp);
        }
    }

    // Needs the signed-in session that SetUp leaves behind, since the user is dereferenced without
    // a check.
    qint64 userId() const { return container->session().state().user->id; }

    // Builds the ticket box and waits until both the list and the contact card have stopped
    // loading, so the first checks of a test see settled data. A test that wants the list to
    // refresh by itself passes a short interval, such as 200ms.
    std::unique_ptr<SupportPageViewModel> box(std::chrono::milliseconds interval = 12s)
    {
        auto model = std::make_unique<SupportPageViewModel>(container->repository(), *resources, *router, interval);
        // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions
        // returning void. After a timeout the failure is recorded and the caller still gets the
        // model.
        EXPECT_TRUE(test::waitUntil([&] { return !model->loading() && !model->contactLoading(); }));
        return model;
    }
    // Opens a ticket and waits for either outcome, loaded or an error text, so a refused load ends
    // the wait at once instead of running into the timeout. Callers check loaded() themselves
    // before relying on the messages.
    std::unique_ptr<TicketConversationViewModel> conversation(qint64 ticketId)
    {
        auto model = std::make_unique<TicketConversationViewModel>(container->repository(), *unread, ticketId, *router);
        EXPECT_TRUE(test::waitUntil([&] { return model->loaded() || !model->errorText().isEmpty(); }));
        return model;
    }
    // Keeps the order of the rows, so comparing the result checks the sorting as well as which
    // tickets are there.
    static QStringList subjects(SupportPageViewModel &model)
    {
        QStringList list;
        for (const SupportTicket &ticket : model.tickets()->tickets()) {
            list << ticket.subject;
        }
        return list;
    }
    // Finds the first ticket whose subject matches exactly, or nullptr, which callers must check.
    // Use the pointer straight away and copy the id if it is needed later: a reload of the box
    // replaces the tickets.
    static const SupportTicket *ticketNamed(SupportPageViewModel &model, const QString &subject)
    {
        for (const SupportTicket &ticket : model.tickets()->tickets()) {
            if (ticket.subject == subject) {
                return &ticket;
            }
        }
        return nullptr;
    }

    // A member rather than a local of SetUp, so the folder lasts through the whole test; its
    // destructor deletes it after TearDown has put TMPDIR back.
    QTemporaryDir clipFolder;
    // Pointers, because these objects can be built only once the base's SetUp has provided the
    // container.
    std::unique_ptr<PageResources> resources;
    std::unique_ptr<AppRouter> router;
    std::unique_ptr<UnreadTicketsPoller> unread;

private:
    QByteArray m_savedTmp;
};

// Subjects of the two tickets the demo student starts with. They must match the server's seed data
// character for character, including the joined and combining letters.
const QString kSeededAnswered = QStringLiteral("مشکل در اجرای برنامهٔ جلسه سوم");
const QString kSeededClosed = QStringLiteral("درخواست فاکتور رسمی");

} // namespace

// Walks one box through its filters, then checks how a row is presented and where its actions
// lead. The two seeded tickets are enough: one is answered and the other closed, so the default
// filter and "closed" each show one of them, and "archived" shows none.
TEST_F(TicketsEndToEnd, TheBoxShowsTheContactCardAndKeepsEachFilterToItsStatuses)
{
    auto model = box();
    ASSERT_TRUE(model->contact()->loaded()) << model->contactError().toStdString();
    EXPECT_EQ(model->contact()->blurb(), QStringLiteral("پشتیبانی هر روز از ساعت ۹ تا ۱۸ پاسخگوی شماست."));
    EXPECT_EQ(model->contact()->channelList().size(), 3);

    EXPECT_EQ(model->selectedFilter(), QStringLiteral("active"));
    EXPECT_EQ(subjects(*model), QStringList{kSeededAnswered});
    model->selectFilter(QStringLiteral("closed"));
    // This wait holds the test back only if loading() is already true when selectFilter returns;
    // otherwise it would end at once and the next check would look at whatever rows are there.
    ASSERT_TRUE(test::waitUntil([&] { return !model->loading(); }));
    EXPECT_EQ(subjects(*model), QStringList{kSeededClosed});
    model->selectFilter(QStringLiteral("archived"));
    ASSERT_TRUE(test::waitUntil([&] { return !model->loading(); }));
    EXPECT_TRUE(model->empty());
    model->selectFilter(QStringLiteral("all"));
    ASSERT_TRUE(test::waitUntil([&] { return !model->loading(); }));
    // The parentheses around the list keep the preprocessor from taking its comma as a separator
    // between macro arguments.
    EXPECT_EQ(subjects(*model), (QStringList{kSeededAnswered, kSeededClosed}));

    // Row 0 is the answered ticket, as the order checked just above proves.
    const QModelIndex first = model->tickets()->index(0);
    EXPECT_TRUE(first.data(TicketListModel::UnreadRole).toBool());
    EXPECT_EQ(first.data(TicketListModel::StatusLabelRole).toString(), QStringLiteral("پاسخ‌داده‌شده"));
    // Just the start is compared, since the rest of the line depends on the seeded ticket's other
    // details.
    EXPECT_TRUE(first.data(TicketListModel::MetaLineRole)
                    .toString()
                    .startsWith(QStringLiteral("پیام جدید · پاسخ‌داده‌شده · ")));

    // Created after the box has loaded, so the log holds nothing but the two moves made below, in
    // their order.
    test::LocationLog navigate(*router);
    model->openTicket(first.data(TicketListModel::TicketIdRole).toLongLong());
    model->newTicket();
    ASSERT_EQ(navigate.size(), 2);
    EXPECT_EQ(navigate.at(0),
              QStringLiteral("/support/%1").arg(first.data(TicketListModel::TicketIdRole).toLongLong()));
    EXPECT_EQ(navigate.at(1), QStringLiteral("/support/new"));
}

// The course page has its own way to the contact card: nothing is loaded until requestContact() is
// called, whereas the ticket box loads the card when it is built.
TEST_F(TicketsEndToEnd, TheCoursePageOffersTheSameContactButtons)
{
    CourseDetailViewModel course(*container, *resources, *router, 3);
    ContactActions *contact = course.contact();
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(contact->loaded());
    course.requestContact();
    ASSERT_TRUE(test::waitUntil([&] { return contact->loaded(); }));
    QStringList labels;
    for (const ContactChannel &channel : contact->channelList()) {
        labels << channel.label;
    }
    EXPECT_EQ(labels,
              (QStringList{QStringLiteral("تلگرام (tarnik_support)"), QStringLiteral("واتساپ (+989120000001)"),
                           QStringLiteral("تلفن: 021-91000000")}));

    QList<QUrl> opened;
    // The opener is swapped after the page was built, so this also checks that a press uses the
    // opener in place at that moment. No real browser or dialler is started.
    resources->setWebOpener(std::make_unique<test::RecordingBrowser>(&opened));
    contact->open(2);
    // Index 2 is the third of the three channels, the phone number, and becomes a tel: address.
    // Index 7 lies past the end and must be ignored, which is why exactly one address is expected.
    contact->open(7);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("tel:021-91000000"))});
}

// Follows one ticket through its whole life: created in the form, answered, closed, reopened,
// archived and reopened again. Each step waits for the status and for busy() to drop, so that the
// next action does not start while the last is still running.
TEST_F(TicketsEndToEnd, ATicketWithACourseIsAnsweredClosedAndReopened)
{
    NewTicketViewModel form(container->repository(), *resources, *unread, *router);
    ASSERT_TRUE(test::waitUntil([&] { return form.coursesAvailable(); }));
    const QList<Course> &catalogue = resources->catalog().courses();
    ASSERT_FALSE(catalogue.isEmpty());
    EXPECT_EQ(form.courseTitles().first(), QStringLiteral("عمومی"));
    // The form puts a general entry ahead of the courses, so its list is one longer than the
    // catalogue and every course sits one place further on. Index 2 chosen below is therefore
    // catalogue.at(1), which the opened conversation confirms by its course title.
    EXPECT_EQ(form.courseTitles().size(), catalogue.size() + 1);
    form.setCourseIndex(2);
    form.setSubject(QStringLiteral("سؤال دربارهٔ تمرین فصل دوم"));
    form.setMessage(QStringLiteral("سلام،\nتمرین دوم را چطور تحویل بدهم؟"));
    test::LocationLog navigate(*router);
    form.submit();
    // Success shows as a navigation and refusal as an error text; waiting for either lets a
    // refusal fail quickly, with its message printed by the next assertion.
    ASSERT_TRUE(test::waitUntil([&] { return !navigate.isEmpty() || !form.errorText().isEmpty(); }));
    ASSERT_EQ(navigate.size(), 1) << form.errorText().toStdString();
    const QString location = navigate.at(0);
    ASSERT_TRUE(location.startsWith(QStringLiteral("/support/")));
    // "/support/" is nine characters long, so mid(9) leaves the id: "/support/12" gives 12.
    const qint64 id = location.mid(9).toLongLong();
    EXPECT_FALSE(form.busy());

    auto ticket = conversation(id);
    ASSERT_TRUE(ticket->loaded()) << ticket->errorText().toStdString();
    EXPECT_EQ(ticket->subject(), QStringLiteral("سؤال دربارهٔ تمرین فصل دوم"));
    EXPECT_EQ(ticket->courseTitle(), catalogue.at(1).title);
    EXPECT_EQ(ticket->statusLabel(), QStringLiteral("باز"));
    ASSERT_EQ(ticket->messages()->rowCount(), 1);
    EXPECT_EQ(ticket->messages()->messages().first().body, QStringLiteral("سلام،\nتمرین دوم را چطور تحویل بدهم؟"));

    // The reply is cleaned before it leaves: markup and a control character go.
    ticket->setComposerText(QStringLiteral("  <b>ممنون</b>\u0007 منتظر پاسخ هستم  "));
    ticket->sendText();
    // The new row alone is not enough to wait for: the send may still be finishing, and the
    // composer and the notice are checked right after this.
    ASSERT_TRUE(test::waitUntil([&] { return ticket->messages()->rowCount() == 2 && !ticket->busy(); }));
    EXPECT_EQ(ticket->messages()->messages().last().body, QStringLiteral("ممنون منتظر پاسخ هستم"));
    EXPECT_FALSE(ticket->messages()->messages().last().isStaff);
    EXPECT_TRUE(ticket->composerText().isEmpty());
    EXPECT_TRUE(ticket->actionError().isEmpty());
    EXPECT_EQ(ticket->sentNotice(), QStringLiteral("پاسخ شما فرستاده شد."));

    ticket->closeTicket();
    ASSERT_TRUE(test::waitUntil([&] { return ticket->status() == QLatin1String("closed") && !ticket->busy(); }));
    EXPECT_FALSE(ticket->canAnswer());
    EXPECT_EQ(ticket->statusLabel(), QStringLiteral("بسته‌شده"));
    // A closed ticket takes no reply and cannot be closed again.
    ticket->setComposerText(QStringLiteral("پیام بعد از بستن"));
    ticket->closeTicket();
    // Checked without waiting, because a request started by the second closeTicket() would show as
    // busy here.
    EXPECT_FALSE(ticket->busy());

    ticket->reopenTicket();
    ASSERT_TRUE(test::waitUntil([&] { return ticket->status() == QLatin1String("open") && !ticket->busy(); }));
    EXPECT_TRUE(ticket->canAnswer());
    // Still two: neither closing nor reopening adds a message, and the text left in the composer
    // has not been sent.
    EXPECT_EQ(ticket->messages()->rowCount(), 2);

    // Archived, the ticket takes no reply, and it comes back to open like a closed one.
    ticket->archiveTicket();
    ASSERT_TRUE(test::waitUntil([&] { return ticket->status() == QLatin1String("archived") && !ticket->busy(); }));
    EXPECT_FALSE(ticket->canAnswer());
    EXPECT_EQ(ticket->statusLabel(), QStringLiteral("بایگانی"));
    ticket->reopenTicket();
    ASSERT_TRUE(test::waitUntil([&] { return ticket->status() == QLatin1String("open") && !ticket->busy(); }));
    EXPECT_TRUE(ticket->actionError().isEmpty());
}

// Opening the conversation is all it takes to mark the ticket read; the test makes no separate
// call for it. The effect is then checked in two independent places, the poller's count and the
// box's row.
TEST_F(TicketsEndToEnd, ReadingAConversationClearsItsUnreadMark)
{
    unread->watch();
    // The count of 1 comes from the seeded answered ticket, and is needed as a starting point so
    // that the later drop to 0 means something.
    ASSERT_TRUE(test::waitUntil([&] { return unread->count() == 1; }));
    auto model = box();
    const SupportTicket *seeded = ticketNamed(*model, kSeededAnswered);
    ASSERT_NE(seeded, nullptr);
    ASSERT_TRUE(seeded->isUnread);
    // Copied now, as the box is reloaded further down.
    const qint64 id = seeded->id;

    auto ticket = conversation(id);
    ASSERT_TRUE(ticket->loaded());
    // The seeded conversation has two text messages followed by a voice message from staff, so
    // index 2 is the one with a clip.
    ASSERT_EQ(ticket->messages()->rowCount(), 3);
    const QModelIndex voice = ticket->messages()->index(2);
    EXPECT_TRUE(voice.data(TicketMessageListModel::IsStaffRole).toBool());
    EXPECT_TRUE(voice.data(TicketMessageListModel::IsVoiceRole).toBool());
    EXPECT_EQ(voice.data(TicketMessageListModel::VoiceTextRole).toString(), QStringLiteral("🎤 پیام صوتی"));
    EXPECT_EQ(voice.data(TicketMessageListModel::DurationTextRole).toString(), QStringLiteral("0:02"));
    EXPECT_EQ(voice.data(TicketMessageListModel::AuthorRole).toString(), QStringLiteral("پشتیبانی"));
    const QString studentName = container->session().state().user->name;
    // An account without a name falls back to the general word for a student.
    EXPECT_EQ(ticket->messages()->index(0).data(TicketMessageListModel::AuthorRole).toString(),
              studentName.isEmpty() ? QStringLiteral("دانشجو") : studentName);

    // Each voice message has its player, which fetches that message's clip; text messages have none.
    EXPECT_EQ(ticket->messages()->playerAt(0), nullptr);
    EXPECT_EQ(ticket->messages()->playerAt(1), nullptr);
    VoiceClipPlayer *player = ticket->messages()->playerAt(2);
    ASSERT_NE(player, nullptr);
    // Runs the toggle to its end, fetching the clip included, so the file can be read on the next
    // lines without polling.
    blockingWait(player->toggleTask());
    ASSERT_TRUE(player->loaded()) << player->errorText().toStdString();
    QFile played(player->filePath());
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    // The player's file is compared byte for byte with a separate signed-in download of the same
    // message's clip.
    EXPECT_EQ(played.readAll(),
              blockingWait(container->repository().downloadAuthBytes(
                  LmsRepository::ticketVoiceStreamPath(id, ticket->messages()->messages().at(2).id))));
    // A reload keeps the player, so a clip that plays is not cut off by a staff reply arriving.
    blockingWait(ticket->load(true));
    EXPECT_EQ(ticket->messages()->playerAt(2), player);

    // The sidebar's count follows by itself, and the box shows the ticket read.
    EXPECT_TRUE(test::waitUntil([&] { return unread->count() == 0; }));
    model->reload();
    // Waits for the row itself to become read rather than for loading() to end, and allows for the
    // ticket being absent from the list for a moment.
    ASSERT_TRUE(test::waitUntil([&] {
        const SupportTicket *t = ticketNamed(*model, kSeededAnswered);
        return t != nullptr && !t->isUnread;
    }));
    EXPECT_FALSE(model->tickets()
                     ->index(0)
                     .data(TicketListModel::MetaLineRole)
                     .toString()
                     .contains(QStringLiteral("پیام جدید")));
}

TEST_F(TicketsEndToEnd, AnOpenConversationReloadsSilentlyWhenStaffReply)
{
    unread->watch();
    auto model = box();
    const SupportTicket *seeded = ticketNamed(*model, kSeededAnswered);
    ASSERT_NE(seeded, nullptr);
    auto ticket = conversation(seeded->id);
    ASSERT_EQ(ticket->messages()->rowCount(), 3);
    // The mark has to be cleared before staff reply. The poller counts tickets, so a reply to a
    // ticket still counted as unread would leave the number at 1, and the conversation would have
    // no change to react to.
    ASSERT_TRUE(test::waitUntil([&] { return unread->count() == 0; }));

    // Written straight into the server's data, past the client, so the client can learn of it only
    // by asking the server.
    ASSERT_TRUE(test::addStaffReply(server->dataDir(), ticket->ticketId(), QStringLiteral("پاسخ تازهٔ پشتیبانی")));
    // Nobody asks for it: the unread count changes, and the open conversation follows.
    ASSERT_TRUE(test::waitUntil([&] { return ticket->messages()->rowCount() == 4; }));
    EXPECT_EQ(ticket->messages()->messages().last().body, QStringLiteral("پاسخ تازهٔ پشتیبانی"));
    EXPECT_TRUE(ticket->messages()->messages().last().isStaff);
    EXPECT_EQ(ticket->status(), QStringLiteral("answered"));
    // Having been read, the reply clears the mark again.
    EXPECT_TRUE(test::waitUntil([&] { return unread->count() == 0; }));
    EXPECT_TRUE(ticket->errorText().isEmpty());
}

// Tickets are added behind the client's back, once while the box is shown and once while it is
// hidden, and the test never calls reload().
TEST_F(TicketsEndToEnd, TheBoxRefreshesByItselfOnlyWhileShown)
{
    // The short interval lets the automatic refresh happen within the wait below.
    auto model = box(200ms);
    EXPECT_TRUE(model->refreshing());
    const QStringList before = subjects(*model);

    ASSERT_GT(
        test::addStaffTicket(server->dataDir(), userId(), QStringLiteral("پیگیری مدارک ثبت‌نام")),
        0);
    ASSERT_TRUE(test::waitUntil(
        [&] { return subjects(*model).contains(QStringLiteral("پیگیری مدارک ثبت‌نام")); }));
    // One more than before, so a refresh replaces the rows instead of adding them again to those
    // already there.
    EXPECT_EQ(subjects(*model).size(), before.size() + 1);
    EXPECT_TRUE(ticketNamed(*model, QStringLiteral("پیگیری مدارک ثبت‌نام"))->isUnread);

    // Hidden, it stops; shown again, it fetches at once.
    model->setActive(false);
    EXPECT_FALSE(model->refreshing());
    ASSERT_GT(test::addStaffTicket(server->dataDir(), userId(), QStringLiteral("یادآوری جلسهٔ رفع اشکال")), 0);
    model->setActive(true);
    EXPECT_TRUE(model->refreshing());
    ASSERT_TRUE(test::waitUntil([&] { return subjects(*model).contains(QStringLiteral("یادآوری جلسهٔ رفع اشکال")); }));
}

// One form is used for all the attempts, so what a refused attempt leaves behind, its text and its
// error, is still there when the next one starts. The number of tickets is read from the server's
// own data and does not depend on what the client believes.
TEST_F(TicketsEndToEnd, BadInputIsCleanedOrRefusedAndNothingIsCreated)
{
    const qint64 before = test::serverTicketCount(server->dataDir());
    ASSERT_GE(before, 2);
    NewTicketViewModel form(container->repository(), *resources, *unread, *router);

    // A 300-character subject is cut to 180 before sending; the server's limit refuses it.
    EXPECT_EQ(TicketDraft::from(QString(300, QLatin1Char('a')), QStringLiteral("متن"), 0).subject.size(), 180);
    // This letter takes two bytes in UTF-8, so the 180 characters left after the cut make 360
    // bytes, where the plain letter above would make 180.
    form.setSubject(QString(300, QChar(0x0628)));
    form.setMessage(QStringLiteral("متن کامل پیام"));
    form.submit();
    ASSERT_TRUE(test::waitUntil([&] { return !form.busy(); }));
    EXPECT_FALSE(form.errorText().isEmpty());
    EXPECT_EQ(test::serverTicketCount(server->dataDir()), before);
    EXPECT_EQ(form.subject().size(), 300) << "the entered text stays for correcting";

    // An empty message (or one of markup only) reaches the server empty and is refused there.
    form.setSubject(QStringLiteral("موضوع درست"));
    form.setMessage(QStringLiteral("  <p></p>  "));
    // Shows that cleaning leaves nothing of this text, so the refusal that follows is for an empty
    // message.
    EXPECT_TRUE(TicketDraft::from(form.subject(), form.message(), 0).body.isEmpty());
    form.submit();
    ASSERT_TRUE(test::waitUntil([&] { return !form.busy(); }));
    EXPECT_FALSE(form.errorText().isEmpty());
    EXPECT_EQ(test::serverTicketCount(server->dataDir()), before);

    // Control characters are taken out and the rest is sent.
    test::LocationLog navigate(*router);
    form.setSubject(QStringLiteral("موضوع\u0001 با\u001B نویسهٔ کنترلی"));
    // QStringLiteral takes its length from the literal itself, so the null character stays inside
    // the string and does not end it; the cleaning really has one to remove.
    form.setMessage(QStringLiteral("پیام\u0000 درست"));
    form.submit();
    // The error from the previous attempt may still be set at this point. It counts only once
    // busy() has dropped, or the wait could end on the old message while this attempt is still on
    // its way.
    ASSERT_TRUE(test::waitUntil([&] { return !navigate.isEmpty() || (!form.busy() && !form.errorText().isEmpty()); }));
    ASSERT_EQ(navigate.size(), 1) << form.errorText().toStdString();
    EXPECT_TRUE(form.errorText().isEmpty());
    EXPECT_EQ(test::serverTicketCount(server->dataDir()), before + 1);
    auto ticket = conversation(navigate.at(0).mid(9).toLongLong());
    EXPECT_EQ(ticket->subject(), QStringLiteral("موضوع با نویسهٔ کنترلی"));
    EXPECT_TRUE(ticket->courseTitle().isEmpty()) << "no course chosen: a general ticket";
    ASSERT_EQ(ticket->messages()->rowCount(), 1);
    EXPECT_EQ(ticket->messages()->messages().first().body, QStringLiteral("پیام درست"));

    // A reply of blanks or removed markup only sends nothing.
    for (const QString &text : {QStringLiteral("   \n  "), QStringLiteral("<b></b> <i> </i>"), QString()}) {
        ticket->setComposerText(text);
        ticket->sendText();
        EXPECT_FALSE(ticket->busy());
    }
    // Something that must not happen cannot be waited for, so a fixed time is given for a wrongly
    // sent reply to reach the server. The reload then fetches the server's view, and the second
    // pause lets late rows appear before counting.
    test::spinFor(300ms);
    ticket->reload();
    ASSERT_TRUE(test::waitUntil([&] { return !ticket->busy(); }));
    test::spinFor(300ms);
    EXPECT_EQ(ticket->messages()->rowCount(), 1);
}

// Sends the same clip without and with a caption, then a file that holds no audio. The seeded
// conversation has three messages, so the expected row counts are 4, 5 and again 5.
TEST_F(TicketsEndToEnd, AVoiceReplyIsUploadedAndShownAfterTheReload)
{
    auto model = box();
    const SupportTicket *seeded = ticketNamed(*model, kSeededAnswered);
    ASSERT_NE(seeded, nullptr);
    auto ticket = conversation(seeded->id);
    ASSERT_EQ(ticket->messages()->rowCount(), 3);

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("reply.wav"));
    ASSERT_TRUE(test::writeWavClip(clip, 1500));
    ticket->sendVoice(clip, 1500);
    ASSERT_TRUE(test::waitUntil([&] { return ticket->messages()->rowCount() == 4 && !ticket->busy(); }))
        << ticket->actionError().toStdString();
    // Refers to the message in the model's list, so it is used only up to the next send, which
    // reloads that list.
    const SupportMessage &sent = ticket->messages()->messages().last();
    EXPECT_EQ(sent.kind, QStringLiteral("voice"));
    EXPECT_FALSE(sent.isStaff);
    EXPECT_EQ(sent.voiceDurationMs, 1500);
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_EQ(ticket->messages()->index(3).data(TicketMessageListModel::VoiceTextRole).toString(),
              QStringLiteral("🎤 پیام صوتی"));
    // 1500 ms is one and a half seconds; the fraction is dropped, not rounded up to 0:02.
    EXPECT_EQ(ticket->messages()->index(3).data(TicketMessageListModel::DurationTextRole).toString(),
              QStringLiteral("0:01"));
    // The clip the server keeps is the file that was recorded.
    QFile original(clip);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(blockingWait(container->repository().downloadAuthBytes(
                  LmsRepository::ticketVoiceStreamPath(ticket->ticketId(), sent.id))),
              original.readAll());

    // With a caption from the composer, which is then emptied.
    ticket->setComposerText(QStringLiteral("توضیح <i>صوتی</i> دربارهٔ خطا"));
    ticket->sendVoice(clip, 1500);
    ASSERT_TRUE(test::waitUntil([&] { return ticket->messages()->rowCount() == 5 && !ticket->busy(); }));
    EXPECT_EQ(ticket->messages()->messages().last().body, QStringLiteral("توضیح صوتی دربارهٔ خطا"));
    EXPECT_TRUE(ticket->composerText().isEmpty());

    // A clip that is not audio is refused by the server; the composer keeps its text.
    const QString notAudio = dir.filePath(QStringLiteral("notes.m4a"));
    QFile bad(notAudio);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a clip at all");
    bad.close();
    // Makes sure a notice from the last successful send is showing. Without this, the empty notice
    // at the end would not prove that the refused clip cleared it.
    EXPECT_EQ(ticket->sentNotice(), QStringLiteral("پیام صوتی شما فرستاده شد."));
    ticket->setComposerText(QStringLiteral("متن همراه"));
    ticket->sendVoice(notAudio, 900);
    ASSERT_TRUE(test::waitUntil([&] { return !ticket->busy() && !ticket->actionError().isEmpty(); }));
    EXPECT_EQ(ticket->messages()->rowCount(), 5);
    EXPECT_EQ(ticket->composerText(), QStringLiteral("متن همراه"));
    EXPECT_TRUE(ticket->sentNotice().isEmpty()) << "a refused clip is not said to have gone";
}

// Needs no server: the texts, colours and filters are plain functions of a status or a ticket.
// Unknown statuses are included because the server may send one that this client does not know.
TEST(TicketTexts, StatusesFiltersAndLines)
{
    struct StatusCase {
        const char *status;
        QString label;
        const char *color;
        bool answerable;
    };
    // The last case is a status the client does not know. It is shown with the label and colour of
    // an open ticket and can be answered, so the student is not shut out of the conversation.
    for (const StatusCase &c : {StatusCase{"open", QStringLiteral("باز"), "#22C55E", true},
                                StatusCase{"answered", QStringLiteral("پاسخ‌داده‌شده"), "#1294F2", true},
                                StatusCase{"closed", QStringLiteral("بسته‌شده"), "#6B7280", false},
                                StatusCase{"archived", QStringLiteral("بایگانی"), "#7C6F64", false},
                                StatusCase{"pending_review", QStringLiteral("باز"), "#22C55E", true}}) {
        EXPECT_EQ(TicketStatus::label(QString::fromLatin1(c.status)), c.label) << c.status;
        EXPECT_EQ(TicketStatus::color(QString::fromLatin1(c.status)), QString::fromLatin1(c.color)) << c.status;
        EXPECT_EQ(TicketStatus::canBeAnswered(QString::fromLatin1(c.status)), c.answerable) << c.status;
    }

    QList<SupportTicket> tickets;
    for (const char *status : {"open", "closed", "answered", "archived", "weird"}) {
        SupportTicket ticket;
        ticket.status = QString::fromLatin1(status);
        tickets << ticket;
    }
    QStringList kept;
    // The filters are taken by position: the first keeps tickets still in progress, the last keeps
    // everything. The unknown "weird" is dropped by the first, although its label would read as
    // open, and therefore shows up under the last one.
    for (const SupportTicket &ticket : keptByFilter(ticketFilters().first(), tickets)) {
        kept << ticket.status;
    }
    EXPECT_EQ(kept, (QStringList{QStringLiteral("open"), QStringLiteral("answered")}));
    EXPECT_EQ(keptByFilter(ticketFilters().last(), tickets).size(), tickets.size());

    SupportTicket ticket;
    ticket.status = QStringLiteral("answered");
    ticket.isUnread = true;
    ticket.courseTitle = QStringLiteral("پایتون");
    ticket.preview = QStringLiteral("سلام");
    // The line joins the parts that exist, in the order unread mark, status, course, preview. Once
    // the mark, course and preview are gone, the status stands alone with no separator left over.
    EXPECT_EQ(SupportTexts::metaLine(ticket),
              QStringLiteral("پیام جدید · پاسخ‌داده‌شده · پایتون · سلام"));
    ticket.isUnread = false;
    ticket.courseTitle = QString();
    ticket.preview.reset();
    EXPECT_EQ(SupportTexts::metaLine(ticket), QStringLiteral("پاسخ‌داده‌شده"));

    // 125,400 ms is 125 whole seconds, that is 2 minutes and 5 seconds. A missing or negative
    // length is shown as zero.
    EXPECT_EQ(SupportTexts::clipLength(125'400), QStringLiteral("2:05"));
    EXPECT_EQ(SupportTexts::clipLength(std::nullopt), QStringLiteral("0:00"));
    EXPECT_EQ(SupportTexts::clipLength(-5), QStringLiteral("0:00"));
    // A caption of blanks counts as no caption and gives the general voice text; a real one
    // follows the microphone sign.
    EXPECT_EQ(SupportTexts::voiceFallback(QStringLiteral("  ")), QStringLiteral("🎤 پیام صوتی"));
    EXPECT_EQ(SupportTexts::voiceFallback(QStringLiteral("توضیح")), QStringLiteral("🎤 توضیح"));
}
