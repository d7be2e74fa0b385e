// Decoding a large catalogue answer into records, against parsing the same bytes alone.
#include "records/Course.h"
#include "repository/ResponseEnvelope.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 5 MB: 400 courses of 6 chapters of 8 lessons, Persian texts, numbers as servers send them.
const std::string &catalogAnswer()
{
    // The lambda runs once, on the first call, and its text lives until the program ends, so both
    // benchmarks read the very same bytes.
    static const std::string text = [] {
        lms::Json courses = lms::Json::array();
        for (int c = 0; c < 400; ++c) {
            lms::Json fasls = lms::Json::array();
            for (int f = 0; f < 6; ++f) {
                lms::Json lessons = lms::Json::array();
                for (int l = 0; l < 8; ++l) {
                    // The ids stay unique because a chapter has fewer than ten lessons and a
                    // course fewer than ten chapters: course 3, chapter 2, lesson 5 gives id 325
                    // and fasl_id 32. Some numbers and flags are strings on purpose, so that
                    // decoding also pays for converting them.
                    lessons.push_back(
                        {{"id", c * 100 + f * 10 + l},
                         {"fasl_id", c * 10 + f},
                         {"sort_order", l + 1},
                         {"title", "جلسه " + std::to_string(l + 1) + " آموزش برنامه‌نویسی"},
                         {"description",
                          "در این جلسه با مفاهیم پایه و تمرین‌های عملی آشنا می‌شوید."},
                         {"duration_seconds", 600 + l},
                         {"has_video", true},
                         {"is_completed", l % 3 == 0},
                         {"is_unlocked", "1"},
                         {"is_free", l == 0},
                         {"chunk_count", "12"},
                         {"cover_url", "https://cdn.example/lessons/" + std::to_string(l) + ".jpg"},
                         {"position_seconds", l * 30}});
                }
                // The id repeats the formula of the lessons' fasl_id; change both together.
                fasls.push_back({{"id", c * 10 + f},
                                 {"course_id", c},
                                 {"title", "فصل " + std::to_string(f + 1)},
                                 {"description", "مقدمه‌ای بر مباحث این فصل"},
                                 {"lessons", lessons}});
            }
            // lesson_count is 6 chapters times 8 lessons, written out by hand, so it must follow
            // the loop bounds.
            courses.push_back(
                {{"id", c},
                 {"title", "دوره جامع شماره " + std::to_string(c)},
                 {"description", "<p>توضیح کامل دوره با <b>مثال‌های</b> کاربردی.</p>"},
                 {"price_toman", 1500000 + c},
                 {"has_purchase", c % 2 == 0},
                 {"lesson_count", 48},
                 {"bookmarked_lesson_ids", lms::Json::array({1, "2", 3})},
                 {"search_index", "python پایتون"},
                 {"fasls", fasls}});
        }
        // The inner pair makes an object with the single key "data", the envelope that dataList is
        // later given whole.
        return lms::Json{{"data", courses}}.dump();
    }();
    return text;
}

// The baseline: its time taken from that of ParseAndDecode leaves the cost of building the
// records. Freeing the parsed tree falls inside the loop in both, so it cancels out.
void ParseOnly(benchmark::State &state)
{
    // Fetched before the loop, so that building the text is not timed.
    const std::string &text = catalogAnswer();
    for (auto _ : state) {
        lms::Json parsed = lms::Json::parse(text);
        // Nothing else uses the result; this keeps the compiler from dropping the work.
        benchmark::DoNotOptimize(parsed);
    }
    // Both benchmarks count the size of the input text, not of the records, so their bytes per
    // second compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void ParseAndDecode(benchmark::State &state)
{
    const std::string &text = catalogAnswer();
    for (auto _ : state) {
        const lms::Json parsed = lms::Json::parse(text);
        QList<lms::Course> courses = lms::ResponseEnvelope::dataList<lms::Course>(parsed);
        benchmark::DoNotOptimize(courses);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseAndDecode)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
