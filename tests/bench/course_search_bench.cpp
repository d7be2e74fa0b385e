// Catalogue search as the student types: 10,000 generated courses, one keystroke at a time
// (typing words letter by letter and erasing them again), against the prepared search texts.
// Reports the median and 95th percentile time of one keystroke; the preparation, once per
// list, and the plain per-keystroke search of every text are measured beside it.
#include "records/CourseBrowse.h"
#include "records/CourseSearchIndex.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Makes 10,000 courses of 4 chapters of 6 lessons, 240,000 lessons in all.
QList<lms::Course> generatedCourses()
{
    const QStringList subjects{QStringLiteral("پایتون"),   QStringLiteral("فیگما"),       QStringLiteral("ریاضی"),
                               QStringLiteral("حسابداری"), QStringLiteral("عکاسی"),       QStringLiteral("آیلتس"),
                               QStringLiteral("شبکه"),     QStringLiteral("جاوااسکریپت"), QStringLiteral("طراحی"),
                               QStringLiteral("Excel"),    QStringLiteral("Docker"),      QStringLiteral("SQL")};
    const QStringList words{QStringLiteral("مقدمه"),   QStringLiteral("تمرین"),   QStringLiteral("پروژه"),
                            QStringLiteral("مفاهیم"),  QStringLiteral("پیشرفته"), QStringLiteral("کاربردی"),
                            QStringLiteral("نکات"),    QStringLiteral("مرور"),    QStringLiteral("آزمون"),
                            QStringLiteral("ابزارها"), QStringLiteral("الگو"),    QStringLiteral("تحلیل")};
    // The fixed seed gives the same sequence on every run, so timings of different runs search
    // like texts. An added or removed pick shifts all the later ones.
    QRandomGenerator random(2024);
    // bounded() excludes its upper limit, so the index is in range as long as the list is not
    // empty.
    const auto pick = [&](const QStringList &list) { return list.at(random.bounded(list.size())); };
    QList<lms::Course> courses;
    courses.reserve(10'000);
    for (int c = 0; c < 10'000; ++c) {
        lms::Course course;
        course.id = c + 1;
        // Picked once per course, so that the title, the description, the search index and the
        // lesson titles all name the same subject.
        const QString subject = pick(subjects);
        // Numbers start at 1: the course made at c = 9875 is titled with 9876, the number that
        // keystrokes() types.
        course.title = QStringLiteral("دوره جامع %1 شماره %2").arg(subject).arg(c + 1);
        course.description
            = QStringLiteral("<p>در این دوره %1 را با %2 و %3 یاد می‌گیرید.</p>")
                  .arg(subject, pick(words), pick(words));
        course.searchIndex = subject + QStringLiteral(" آموزش");
        for (int f = 0; f < 4; ++f) {
            lms::Fasl fasl;
            fasl.title = QStringLiteral("فصل %1: %2").arg(f + 1).arg(pick(words));
            fasl.description = QStringLiteral("%1 و %2").arg(pick(words), pick(words));
            for (int l = 0; l < 6; ++l) {
                lms::Lesson lesson;
                // Lessons are numbered through the whole course: chapter f = 1, lesson l = 5 gives
                // 6 + 5 + 1 = 12. The factor 6 must equal the bound of the inner loop.
                lesson.title = QStringLiteral("جلسه %1 %2 %3").arg(f * 6 + l + 1).arg(pick(words), subject);
                lesson.description = QStringLiteral("در این جلسه %1 و %2 را بررسی می‌کنیم.")
                                         .arg(pick(words), pick(words));
                fasl.lessons.append(lesson);
            }
            course.fasls.append(fasl);
        }
        courses.append(course);
    }
    return courses;
}

const QList<lms::Course> &courses()
{
    // The search answers with row numbers into this list, so it must stay unchanged once texts
    // have been prepared from it.
    static const QList<lms::Course> list = generatedCourses();
    return list;
}

// What the student types: each word letter by letter, then erased letter by letter.
QStringList keystrokes()
{
    // The words cover different cases: Persian digits where the titles have Latin ones, "docker"
    // against "Docker", an Arabic yeh against the Persian one, and "zzqx", which no generated text
    // contains.
    const QStringList typed{QStringLiteral("پایتون"), QStringLiteral("جلسه ۱۲ تمرین"),
                            QStringLiteral("figma"),  QStringLiteral("نکات کاربردی"),
                            QStringLiteral("zzqx"),   QStringLiteral("شماره 9876"),
                            QStringLiteral("docker"), QStringLiteral("ريا")};
    QStringList steps;
    for (const QString &word : typed) {
        for (qsizetype n = 1; n <= word.size(); ++n) {
            steps << word.left(n);
        }
        // Starts one short of the whole word, which the loop above has already added, and ends
        // with the empty query. "figma" thus gives 5 + 5 = 10 steps. The index has to be signed
        // for the loop to end.
        for (qsizetype n = word.size() - 1; n >= 0; --n) {
            steps << word.left(n);
        }
    }
    return steps;
}

// The catalogue's work on a keystroke: the search, then the chosen filter.
qsizetype keystroke(lms::CourseSearch &search, const QString &query)
{
    // The rows are positions in the list the texts were prepared from, which is why courses() can
    // be indexed with them below.
    QList<qsizetype> rows = search.matching(query);
    rows.removeIf([](qsizetype row) {
        return !lms::CourseBrowse::matchesFilter(courses().at(row), lms::CourseBrowseFilter::all);
    });
    return rows.size();
}

void PrepareTexts(benchmark::State &state)
{
    for (auto _ : state) {
        lms::PreparedCourseTexts texts(courses());
        benchmark::DoNotOptimize(texts);
    }
}

void Keystroke(benchmark::State &state)
{
    // Prepared before the loop, so a keystroke's time leaves this cost out; PrepareTexts measures
    // it.
    const auto texts = std::make_shared<const lms::PreparedCourseTexts>(courses());
    const QStringList steps = keystrokes();
    std::vector<double> times;
    for (auto _ : state) {
        // Each pass starts with a new search, but all its keystrokes go to the same object, in
        // typing order, as in one sitting at the search field.
        lms::CourseSearch search(texts);
        for (const QString &query : steps) {
            // The library times only a whole pass, so each keystroke is clocked by hand to get
            // percentiles.
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(keystroke(search, query));
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    // The counters below index by rank and so need sorted times. The 59 letters typed make 118
    // steps, and five passes 590 times: the median is at index 295 and the 95th percentile at 560.
    std::sort(times.begin(), times.end());
    state.counters["keystrokes"] = static_cast<double>(times.size());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[times.size() * 95 / 100];
    state.counters["max_ms"] = times.back();
}

// The search without prepared texts: every text built and normalised on each keystroke.
void KeystrokeUnprepared(benchmark::State &state)
{
    const QStringList steps = keystrokes();
    qsizetype i = 0;
    for (auto _ : state) {
        // Each iteration is a single keystroke, wrapping at the end of the list. The ten
        // iterations registered below cover the first word typed in full and erased down to two
        // letters.
        const QString &query = steps.at(i++ % steps.size());
        benchmark::DoNotOptimize(lms::CourseBrowse::apply(lms::CourseBrowseFilter::all, courses(), query));
    }
}

// Fixed counts replace the library's own search for an iteration count, which keeps these slow
// runs short.
BENCHMARK(PrepareTexts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(KeystrokeUnprepared)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
