/*
 * Fills a database with demonstration content and writes the cover, PDF and voice files its rows
 * point to. courses() holds the catalogue as nested literals; seedDatabase() walks it, keeps the
 * new lesson ids, and then builds one demo user's purchases, progress, notes, meetings and tickets
 * on top. seedReminderFixtures() runs afterwards, since it looks up that user and changes one of
 * the instalments. Times are offsets from the current moment, so the data looks recent whenever it
 * is seeded.
 */
#include "SeedData.h"

#include "MediaAssets.h"

#include <QColor>
#include <QDir>
#include <QSaveFile>

namespace lms::dev {

namespace {

// Filled by position from brace lists, so the field order matters: a title followed by 0, false,
// true is a lesson that uses medium 0, isn't free and needs full payment.
struct LessonSeed {
    const char *title;
    int media; // index into media::lessonMedia(), -1 for a text lesson
    bool free = false;
    bool needsFullPayment = false;
};

// The middle level between a course and its lessons. Its position in the course's list becomes its
// sort_order, counted from 1.
struct FaslSeed {
    const char *title;
    const char *description;
    QList<LessonSeed> lessons;
};

// One catalogue entry. Its position in courses() sets the cover file number, the sort order and,
// on empty tables, the row id that later inserts use as a literal.
struct CourseSeed {
    const char *title;
    const char *description;
    qint64 price;
    bool allowFour;
    QColor color;
    const char *searchIndex;
    QList<FaslSeed> fasls;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed or short write
    // leaves an earlier file at this path as it was. The exception also breaks off the seeding
    // step that asked for the file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(("cannot write " + path).toStdString());
    }
}

// Order and size matter to seedDatabase(): it refers to courses 1, 2 and 6 by number and takes the
// first three lessons of courses 1 and 6 by index. Add new courses at the end, and keep at least
// three lessons in those two.
QList<CourseSeed> courses()
{
    return {
        {"مبانی برنامه‌نویسی پایتون",
         "<p>در این دوره <b>پایتون</b> را از صفر می‌آموزید: متغیرها، شرط‌ها، حلقه‌ها و "
         "توابع.</p>"
         "<ul><li>۱۲ ساعت ویدیو</li><li>تمرین‌های هفتگی</li><li>پشتیبانی در "
         "تیکت</li></ul>",
         1200000,
         false,
         QColor(0x12, 0x94, 0xF2),
         "python پایتون برنامه نویسی",
         {{"آشنایی با پایتون",
           "نصب ابزارها و اولین برنامه",
           {{"معرفی دوره", 0, true}, {"نصب پایتون و ویرایشگر", 1}, {"اولین برنامه", 4}}},
          {"ساختارهای کنترلی",
           "شرط‌ها و حلقه‌ها",
           {{"دستور if", 2}, {"حلقه for و while", 3}, {"جمع‌بندی فصل (متنی)", -1}}},
          {"توابع", "تعریف و فراخوانی توابع", {{"تعریف تابع", 0}, {"پارامترها و مقدار بازگشتی", 1}}}}},
        {"طراحی رابط کاربری با فیگما",
         "<p>طراحی <i>رابط کاربری</i> حرفه‌ای با فیگما، از وایرفریم تا نمونهٔ "
         "تعاملی.</p>",
         2400000,
         true,
         QColor(0x8B, 0x5C, 0xF6),
         "figma ui ux طراحی",
         {{"شروع کار با فیگما",
           "محیط نرم‌افزار",
           {{"پیش‌نمایش دوره", 1, true}, {"قاب‌ها و لایه‌ها", 4}}},
          {"سیستم طراحی",
           "کامپوننت‌ها و استایل‌ها",
           {{"کامپوننت‌ها", 2}, {"اتولی‌اوت", 3}, {"پروژهٔ پایانی", 0, false, true}}}}},
        {"ریاضیات گسسته برای کنکور",
         "مجموعه‌ای کامل از مباحث ریاضیات گسسته با حل تست‌های کنکور سال‌های "
         "اخیر.",
         900000,
         false,
         QColor(0xF5, 0x9E, 0x0B),
         "ریاضی گسسته کنکور ترکیبیات",
         {{"ترکیبیات", "اصل ضرب و جایگشت", {{"اصل ضرب", 2, true}, {"جایگشت و ترکیب", 0}}},
          {"گراف", "مفاهیم پایه گراف", {{"تعاریف گراف", 3}, {"درخت‌ها", 1}}}}},
        {"آمادگی آزمون آیلتس",
         "<h3>آیلتس آکادمیک</h3><p>مهارت‌های Listening، Reading، Writing و Speaking با تمرین "
         "واقعی.</p>",
         3500000,
         true,
         QColor(0x10, 0xB9, 0x81),
         "ielts english زبان انگلیسی",
         {{"Listening", "بخش شنیداری", {{"ساختار آزمون", 0, true}, {"تمرین بخش اول", 4}}},
          {"Writing", "نوشتن", {{"Task 1", 1}, {"Task 2", 2}}},
          {"Speaking", "گفتار", {{"بخش اول و دوم", 3}}}}},
        {"حسابداری مقدماتی",
         "اصول حسابداری، ثبت اسناد، تراز آزمایشی و صورت‌های مالی برای شروع کار در "
         "شرکت‌ها.",
         750000,
         false,
         QColor(0xEF, 0x44, 0x44),
         "حسابداری مالی accounting",
         {{"مفاهیم پایه", "معادله حسابداری", {{"معادله حسابداری", 2, true}, {"ثبت اسناد", 0}}}}},
        {"عکاسی با موبایل",
         "<p>با گوشی خود عکس‌های <b>حرفه‌ای</b> بگیرید: نور، ترکیب‌بندی و "
         "ویرایش.</p>",
         500000,
         false,
         QColor(0x06, 0xB6, 0xD4),
         "photography عکاسی موبایل",
         {{"نور و ترکیب‌بندی", "اصول پایه", {{"قانون یک‌سوم", 3}, {"نور طبیعی", 2}}},
          {"ویرایش", "ویرایش با موبایل", {{"ابزارهای ویرایش", 1}}}}},
    };
}

} // namespace

// Meant for empty tables, because the literal course and fasl ids further down assume numbering
// from 1. The rows share one transaction, but files are written directly to disk and stay there if
// a later step throws.
void seedDatabase(ServerContext &context)
{
    Database &db = *context.db;
    const QList<media::LessonMedia> &mediaList = media::lessonMedia();
    // Read once so that the offsets below agree with each other, for example a ticket's updated_at
    // and the time of its last message.
    const qint64 now = nowSeconds();
    const qint64 day = 86400;

    db.transaction([&] {
        // The national ID carries a correct check digit: its first nine digits, weighted 10 down
        // to 2, add up to 112, which leaves 2 modulo 11, and 11 - 2 gives the final 9. Changing
        // another digit means working it out again.
        const qint64 demo
            = db.insert(QStringLiteral("INSERT INTO users (phone, name, national_id, created_at) VALUES (?, ?, ?, ?)"),
                        {QString::fromLatin1(kDemoPhone), QStringLiteral("سارا احمدی"), QStringLiteral("0012345679"),
                         now - 90 * day});

        // One entry per course, counted from 0, with the lessons of its fasls in one flat run.
        // Thus lessonIds[0][3] is the first lesson of course 1's second fasl.
        QList<QList<qint64>> lessonIds;
        int courseIndex = 0;
        for (const CourseSeed &course : courses()) {
            ++courseIndex;
            // The row keeps this path without the "storage/" prefix, which is added just for
            // writing. The course's lessons reuse the same cover.
            const QString cover = QStringLiteral("covers/course-%1.jpg").arg(courseIndex);
            writeFile(context.dataPath(QStringLiteral("storage/") + cover),
                      media::coverJpeg(QString::fromUtf8(course.title), QStringLiteral("آموزشگاه ترنیک"), course.color,
                                       640, 360));
            const qint64 courseId = db.insert(
                QStringLiteral("INSERT INTO courses (title, description, price_toman, allow_four_installments, "
                               "cover_file, search_index, sort_order) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {QString::fromUtf8(course.title), QString::fromUtf8(course.description), course.price, course.allowFour,
                 cover, QString::fromUtf8(course.searchIndex), courseIndex});
            QList<qint64> ids;
            int faslOrder = 0;
            for (const FaslSeed &fasl : course.fasls) {
                const qint64 faslId = db.insert(
                    QStringLiteral("INSERT INTO fasls (course_id, sort_order, title, description) VALUES (?, ?, ?, ?)"),
                    {courseId, ++faslOrder, QString::fromUtf8(fasl.title), QString::fromUtf8(fasl.description)});
                int lessonOrder = 0;
                for (const LessonSeed &lesson : fasl.lessons) {
                    const bool hasVideo = lesson.media >= 0;
                    // The reference has to bind to something, so a text lesson (-1) borrows entry
                    // 0. The hasVideo tests below keep that entry's length, file name and chunk
                    // count out of the row.
                    const auto &file = hasVideo ? mediaList[lesson.media] : mediaList[0];
                    // chunk_count is the length in tens of seconds, rounded up: 40 s gives 4 and
                    // 41 s gives 5. A text lesson gets a NULL media_file, no duration and no
                    // chunks.
                    const qint64 lessonId = db.insert(
                        QStringLiteral(
                            "INSERT INTO lessons (fasl_id, sort_order, title, description, duration_seconds, "
                            "media_file, is_mpeg_ts, is_free, needs_full_payment, chunk_count, cover_file) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {faslId, ++lessonOrder, QString::fromUtf8(lesson.title),
                         QStringLiteral(
                             "در این جلسه «%1» را گام‌به‌گام بررسی می‌کنیم.")
                             .arg(QString::fromUtf8(lesson.title)),
                         hasVideo ? file.seconds : 0,
                         hasVideo ? QVariant(file.file) : QVariant(QMetaType(QMetaType::QString)), file.mpegTs,
                         lesson.free, lesson.needsFullPayment, hasVideo ? (file.seconds + 9) / 10 : 0, cover});
                    ids.append(lessonId);
                }
            }
            lessonIds.append(ids);
        }
        // Unpublished, and inserted after the loop so that it doesn't shift the numbers of the
        // courses above. It has no fasls and no entry in lessonIds.
        db.insert(QStringLiteral("INSERT INTO courses (title, description, price_toman, is_published, sort_order) "
                                 "VALUES (?, ?, ?, 0, 99)"),
                  {QStringLiteral("دورهٔ منتشرنشده"), QStringLiteral("پیش‌نویس"), 100000});

        // Course 1 bought outright, course 2 on two instalments (one paid), course 6 bought and finished.
        const auto paidPurchase = [&](qint64 courseId, qint64 amount, qint64 when) {
            // An outright purchase is stored as a one-month plan with a single paid instalment of
            // the full amount. Both rows carry the same reference, derived from the course id:
            // course 6 gives REF47514.
            const qint64 purchase = db.insert(
                QStringLiteral("INSERT INTO purchases (user_id, course_id, status, source, original_amount_toman, "
                               "discount_toman, amount_toman, plan_months, ref_id, authority, paid_at, created_at) "
                               "VALUES (?, ?, 'paid', 'gateway', ?, 0, ?, 1, ?, ?, ?, ?)"),
                {demo, courseId, amount, amount, QStringLiteral("REF%1").arg(courseId * 7919),
                 QStringLiteral("A%1").arg(randomHex(8)), when, when});
            db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, status, due_at, "
                                     "paid_at, ref_id) VALUES (?, 1, ?, 'paid', ?, ?, ?)"),
                      {purchase, amount, when, when, QStringLiteral("REF%1").arg(courseId * 7919)});
        };
        // The amounts repeat the prices in courses() by hand, so a price changed there has to be
        // changed here too.
        paidPurchase(1, 1200000, now - 40 * day);
        paidPurchase(6, 500000, now - 60 * day);
        // Stays 'partial' because one of its two instalments is unpaid. They are 1200000 each,
        // which adds up to the purchase amount, and fall due 30 days apart: 20 days ago and 10
        // days from now. seedReminderFixtures() later finds this purchase by its course id.
        const qint64 partial = db.insert(
            QStringLiteral("INSERT INTO purchases (user_id, course_id, status, source, original_amount_toman, "
                           "discount_toman, amount_toman, plan_months, created_at) "
                           "VALUES (?, 2, 'partial', 'gateway', 2400000, 0, 2400000, 2, ?)"),
            {demo, now - 20 * day});
        db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, status, due_at, "
                                 "paid_at, ref_id) VALUES (?, 1, 1200000, 'paid', ?, ?, 'REF55021')"),
                  {partial, now - 20 * day, now - 20 * day});
        db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, status, due_at) "
                                 "VALUES (?, 2, 1200000, 'pending', ?)"),
                  {partial, now + 10 * day});

        // Watching history: course 1 half way, course 6 completed.
        const auto progress = [&](qint64 lessonId, qint64 position, bool completed, qint64 when) {
            db.exec(QStringLiteral("INSERT INTO lesson_progress (user_id, lesson_id, position_seconds, completed, "
                                   "updated_at) VALUES (?, ?, ?, ?, ?)"),
                    {demo, lessonId, position, completed, when});
        };
        progress(lessonIds[0][0], 40, true, now - 10 * day);
        progress(lessonIds[0][1], 45, true, now - 9 * day);
        // This lesson is left unfinished at 125 s; the bookmark at 95 s and the note at 62 s below
        // fall within the part already watched.
        progress(lessonIds[0][2], 125, false, now - 2 * day);
        progress(lessonIds[1][0], 20, false, now - 5 * day);
        // Completed lessons are stored here with position 0, so completion has to be read from the
        // flag and not from the position.
        for (qint64 id : lessonIds[5]) {
            progress(id, 0, true, now - 30 * day);
        }
        for (int i = 0; i < 30; ++i) {
            // Leaves a gap every fourth day (i = 3, 7, up to 27), so 23 of the 30 days get a row.
            if (i % 4 == 3) {
                continue;
            }
            // Even days go to course 1 and odd days to course 6, and i % 3 rotates through their
            // first three lessons. For i = 4 that is the second lesson of course 1.
            const qint64 lesson = lessonIds[i % 2 == 0 ? 0 : 5][i % 3];
            // The seconds vary from day to day but are the same on each run, and stay between 300
            // and 1799. For i = 12, 1644 % 1500 is 144, which gives 444.
            db.exec(QStringLiteral("INSERT INTO watch_days (user_id, lesson_id, day, seconds) VALUES (?, ?, ?, ?)"),
                    {demo, lesson, isoDay(now - i * day), 300 + (i * 137) % 1500});
        }

        db.insert(QStringLiteral("INSERT INTO bookmarks (user_id, kind, course_id, lesson_id, position_seconds, "
                                 "created_at) VALUES (?, 'lesson', 1, ?, 95, ?)"),
                  {demo, lessonIds[0][2], now - 2 * day});
        // A fasl bookmark fills fasl_id in place of lesson_id. The literal 2 is the second fasl
        // inserted, which belongs to course 1.
        db.insert(QStringLiteral("INSERT INTO bookmarks (user_id, kind, course_id, fasl_id, position_seconds, "
                                 "created_at) VALUES (?, 'fasl', 1, 2, 0, ?)"),
                  {demo, now - 3 * day});
        db.insert(
            QStringLiteral("INSERT INTO notes (user_id, lesson_id, position_seconds, body, created_at, updated_at) "
                           "VALUES (?, ?, 62, ?, ?, ?)"),
            {demo, lessonIds[0][2], QStringLiteral("تفاوت print و return را دوباره مرور کنم."), now - 2 * day,
             now - 2 * day});
        db.insert(
            QStringLiteral("INSERT INTO notes (user_id, lesson_id, position_seconds, body, created_at, updated_at) "
                           "VALUES (?, ?, 12, ?, ?, ?)"),
            {demo, lessonIds[0][0], QStringLiteral("نسخهٔ ۳٫۱۲ نصب شود."), now - 10 * day, now - 10 * day});

        // PDFs: one view-only, one downloadable per bought course.
        const QStringList paragraphs{
            QStringLiteral(
                "این جزوه خلاصهٔ مباحث جلسه‌های این فصل است و برای مرور پیش از "
                "آزمون آماده شده است."),
            QStringLiteral(
                "در هر بخش ابتدا تعریف‌ها آمده و سپس مثال‌هایی با پاسخ تشریحی "
                "ارائه شده است."),
            QStringLiteral(
                "برای تمرین بیشتر، تمرین‌های انتهای هر بخش را بدون نگاه به پاسخ "
                "حل کنید.")};
        // order serves as both the sort order and part of the file name, so it must differ within
        // a course or the later PDF replaces the earlier one. The file is written before its row,
        // so a failed write adds no row. The row's path is relative to "files/", not to "storage/"
        // as with covers.
        const auto pdf = [&](qint64 courseId, const QString &title, bool isProtected, int order) {
            const QString file = QStringLiteral("pdfs/course-%1-%2.pdf").arg(courseId).arg(order);
            writeFile(context.dataPath(QStringLiteral("files/") + file), media::pdfDocument(title, paragraphs));
            db.insert(QStringLiteral("INSERT INTO pdfs (course_id, title, file, is_protected, sort_order) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      {courseId, title, file, isProtected, order});
        };
        pdf(1, QStringLiteral("جزوهٔ فصل اول (فقط مشاهده)"), true, 1);
        pdf(1, QStringLiteral("تمرین‌های پایتون (قابل دانلود)"), false, 2);
        pdf(2, QStringLiteral("راهنمای کلیدهای میان‌بر فیگما"), false, 1);

        // Meetings of the coming days.
        const auto meeting = [&](QVariant courseId, const QString &title, qint64 startsIn) {
            // courseId is a QVariant so that a meeting can also be stored with no course. Each one
            // lasts an hour, and its link has a random ending that changes from run to run.
            db.insert(QStringLiteral("INSERT INTO meetings (course_id, title, description, meeting_url, starts_at, "
                                     "ends_at) VALUES (?, ?, ?, ?, ?, ?)"),
                      {courseId, title, QStringLiteral("جلسهٔ آنلاین رفع اشکال با استاد دوره."),
                       QStringLiteral("https://meet.example.com/tarnik-%1").arg(randomHex(4)), now + startsIn,
                       now + startsIn + 3600});
        };
        meeting(1, QStringLiteral("رفع اشکال پایتون"), 2 * day);
        meeting(2, QStringLiteral("نقد پروژه‌های فیگما"), 4 * day);
        // A typed null stores NULL in course_id, so this meeting belongs to no course.
        meeting(QVariant(QMetaType(QMetaType::LongLong)),
                QStringLiteral("معرفی دوره‌های ترم جدید"), 6 * day);

        // Integer division moves the call to the next half-hour boundary, three days on. With now
        // = 5000, 5000 / 1800 is 2, so the slot runs from 5400 to 7200 before the days are added.
        // A time already on a boundary moves on to the following one. The bounds go through
        // isoTime(), whereas meetings store plain seconds.
        db.insert(
            QStringLiteral("INSERT INTO call_bookings (user_id, course_id, starts_at, ends_at, status, created_at) "
                           "VALUES (?, 1, ?, ?, 'scheduled', ?)"),
            {demo, isoTime((now / 1800 + 1) * 1800 + 3 * day), isoTime((now / 1800 + 2) * 1800 + 3 * day), now - day});

        // Each coupon uses either a percentage or a fixed amount in toman and leaves the other at
        // 0. The element type is spelled out because nested braces alone give the loop nothing to
        // deduce it from.
        for (const auto &[code, title, percent, amount] :
             std::initializer_list<std::tuple<const char *, const char *, int, int>>{
                 {"TARNIK20", "۲۰٪ تخفیف ویژه", 20, 0},
                 {"FREE100", "کد هدیهٔ رایگان", 100, 0},
                 {"OFF50K", "۵۰ هزار تومان تخفیف", 0, 50000}}) {
            db.exec(QStringLiteral("INSERT INTO coupons (code, title, percent, amount_toman) VALUES (?, ?, ?, ?)"),
                    {QString::fromLatin1(code), QString::fromUtf8(title), percent, amount});
        }

        // Tickets: one answered by staff with a voice clip (unread), one closed.
        const qint64 ticket = db.insert(
            QStringLiteral(
                "INSERT INTO tickets (user_id, course_id, subject, status, is_unread, created_at, updated_at) "
                "VALUES (?, 1, ?, 'answered', 1, ?, ?)"),
            {demo, QStringLiteral("مشکل در اجرای برنامهٔ جلسه سوم"), now - 3 * day, now - day});
        // A staff message has a staff_name and a NULL user_id, and a user's message the reverse.
        // Both branches of each conditional are wrapped in QVariant so that they share one type.
        const auto message = [&](qint64 ticketId, bool staff, const QString &body, qint64 when) {
            db.insert(QStringLiteral("INSERT INTO ticket_messages (ticket_id, user_id, is_staff, staff_name, body, "
                                     "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                      {ticketId, staff ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(demo), staff,
                       staff ? QVariant(QStringLiteral("پشتیبانی ترنیک")) : QVariant(QMetaType(QMetaType::QString)),
                       body, when});
        };
        message(
            ticket, false,
            QStringLiteral(
                "سلام، هنگام اجرای مثال جلسه سوم خطای IndentationError می‌گیرم."),
            now - 3 * day);
        // Dated ten minutes before the voice clip, so sorting by time puts the text first and the
        // clip last. The clip's time equals the ticket's updated_at.
        message(ticket, true,
                QStringLiteral(
                    "سلام، تورفتگی خط‌ها را یکسان کنید؛ توضیح صوتی را هم "
                    "بشنوید."),
                now - day - 600);
        // The 2500 here is repeated as voice_duration_ms in the insert below, so change them
        // together. The byte count is taken from the clip itself.
        const QByteArray clip = media::voiceWav(2500, 523);
        writeFile(context.dataPath(QStringLiteral("files/voice/seed-1.wav")), clip);
        // Inserted directly because message() has no voice columns. The body is empty, and
        // voice_file is relative to "files/", where the clip was just written.
        db.insert(
            QStringLiteral("INSERT INTO ticket_messages (ticket_id, is_staff, staff_name, kind, body, voice_file, "
                           "voice_mime, voice_duration_ms, voice_bytes, created_at) "
                           "VALUES (?, 1, ?, 'voice', '', 'voice/seed-1.wav', 'audio/wav', 2500, ?, ?)"),
            {ticket, QStringLiteral("پشتیبانی ترنیک"), clip.size(), now - day});
        // Has no course_id, unlike the ticket above. Its updated_at matches the staff reply 28
        // days ago, the last message in it.
        const qint64 closed = db.insert(
            QStringLiteral("INSERT INTO tickets (user_id, subject, status, is_unread, created_at, updated_at) "
                           "VALUES (?, ?, 'closed', 0, ?, ?)"),
            {demo, QStringLiteral("درخواست فاکتور رسمی"), now - 30 * day, now - 28 * day});
        message(closed, false, QStringLiteral("برای خرید دورهٔ عکاسی فاکتور رسمی لازم دارم."), now - 30 * day);
        message(closed, true, QStringLiteral("فاکتور به ایمیل شما ارسال شد."), now - 28 * day);
    });
}

// Adds items that are due soon or already late. Run it after seedDatabase(), which creates the
// demo user, the courses and the instalment used here.
void seedReminderFixtures(ServerContext &context)
{
    Database &db = *context.db;
    const qint64 now = nowSeconds();
    const qint64 day = 86400;
    const qint64 demo
        = db.scalar(QStringLiteral("SELECT id FROM users WHERE phone = ?"), {QString::fromLatin1(kDemoPhone)})
              .toLongLong();
    db.transaction([&] {
        // Starts in ten minutes and lasts an hour, for a course the demo user has paid in full.
        db.insert(QStringLiteral("INSERT INTO meetings (course_id, title, description, meeting_url, starts_at, "
                                 "ends_at) VALUES (1, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("مرور تمرین‌های پایتون"),
                   QStringLiteral("جلسهٔ آنلاین مرور تمرین‌ها."),
                   QStringLiteral("https://meet.example.com/tarnik-review"), now + 600, now + 600 + 3600});
        // Brings the open instalment of course 2 forward from ten days ahead to two. The date is
        // set from the current time, not shifted, so repeating the update doesn't move it further
        // back. Without that purchase the statement changes nothing.
        db.exec(QStringLiteral("UPDATE installments SET due_at = ? WHERE sequence = 2 AND purchase_id = "
                               "(SELECT id FROM purchases WHERE user_id = ? AND course_id = 2)"),
                {now + 2 * day, demo});
        // Three instalments of 600000 make up the 1800000. They fall due 30 days apart, at 31 days
        // ago, one day ago and 29 days ahead, which gives one paid, one late and one upcoming.
        const qint64 purchase = db.insert(
            QStringLiteral("INSERT INTO purchases (user_id, course_id, status, source, original_amount_toman, "
                           "discount_toman, amount_toman, plan_months, created_at) "
                           "VALUES (?, 3, 'partial', 'gateway', 1800000, 0, 1800000, 3, ?)"),
            {demo, now - 31 * day});
        db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, status, due_at, "
                                 "paid_at, ref_id) VALUES (?, 1, 600000, 'paid', ?, ?, 'REF70031')"),
                  {purchase, now - 31 * day, now - 31 * day});
        // The late one: its due date has passed but its status is still 'pending', so lateness
        // shows in due_at alone.
        db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, status, due_at) "
                                 "VALUES (?, 2, 600000, 'pending', ?)"),
                  {purchase, now - day});
        db.insert(QStringLiteral("INSERT INTO installments (purchase_id, sequence, amount_toman, status, due_at) "
                                 "VALUES (?, 3, 600000, 'pending', ?)"),
                  {purchase, now + 29 * day});
    });
}

} // namespace lms::dev
