// Reading a turn report of 100,000 lines generated from the phrase list,
// three ways over the same bytes:
// - BM_SplitAndClassify, the floor: one tight pass that splits the report
//   into lines and words and classifies each word as the tokeniser does
//   (sign, digits, points), keeping each word's span, class and whole-number
//   value in a fixed array, with no copy of any byte;
// - BM_ReadAndTokenise: the line source and the tokeniser without a
//   dictionary;
// - BM_RecognitionLoop: the whole reading loop (line source, tokenising
//   with dictionary lookups, the phrase machine, the section choice and the
//   dispatch to parsers that do nothing).
// Each prints ns_per_line; the last two also time the floor in the same
// run and print their ratio to it as x_split. Budget: the recognition loop
// at most 1.5 times the floor.
//
// Run: build without sanitizers (e.g. cmake -DCMAKE_BUILD_TYPE=Release
// -DKV_TESTS=OFF), then `bench/importer_bench`. Instruction counts of one
// pass: `valgrind --tool=callgrind --toggle-collect='kv::ReportReader::import_report*'
// bench/importer_bench --benchmark_filter=BM_RecognitionLoop --benchmark_min_time=0`
// and `grep totals callgrind.out.*` (see bench/README.md).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/reporter.h"
#include "importer/report_reader.h"
#include "importer/template_compiler.h"
#include "importer/template_db.h"
#include "importer/tokens.h"

namespace {

constexpr int kLines = 100000;

class ThrowingReporter final : public kv::Reporter {
public:
    void warning(std::string_view) override {}
    [[noreturn]] void fatal_error(std::string_view msg) override { throw std::runtime_error(std::string(msg)); }
};

class NullUi final : public kv::ImportUi {
public:
    void status_line(std::string_view) override {}
    void log_parse(std::string_view) override {}
};

std::string phrase_list_text() {
    const std::filesystem::path p = std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "phrases.txt";
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One line of a pattern: placeholders filled in, a few free words after it.
std::string instantiate(const kv::PhrasePattern& p, std::mt19937& rng) {
    static constexpr const char* kNames[] = {"Brannoc", "Azure,", "Varn", "Elves", "Mirela", "Coastal",
                                             "Plains", "Bordure", "gules", "Hills"};
    std::string line = "  ";
    for (const std::string& w : p.words) {
        if (w == kv::kPlaceholderInt) line += std::to_string(rng() % 5000);
        else if (w == kv::kPlaceholderDecimal) line += std::to_string(rng() % 9) + "." + std::to_string(rng() % 100);
        else if (w == kv::kPlaceholderWord) line += kNames[rng() % 10];
        else line += w;
        line += ' ';
    }
    for (auto k = rng() % 5; k > 0; --k) {
        line += (rng() % 3 == 0) ? std::to_string(rng() % 300) : kNames[rng() % 10];
        line += ' ';
    }
    line.back() = '\n';
    return line;
}

// A header, the recognition line, then each section in ascending order
// with its own and the shared continuing phrases, and the end.
std::string generate_report(const kv::PhraseList& list) {
    std::mt19937 rng(1995);
    std::map<int, std::vector<const kv::PhrasePattern*>> by_section;
    std::vector<const kv::PhrasePattern*> shared;
    for (const kv::PhrasePattern& p : list.patterns) {
        if (p.continues && p.section == 0) shared.push_back(&p);
        else by_section[p.section].push_back(&p);
    }
    std::string text = "Vostrel Games Turn Report\nPosition 12 : Lord Alaric\nTurn date: 03-15-95\n";
    text += "Characters of Position 12\n";
    const std::vector<int> order = {6, 11, 16, 21, 56, 71};
    const int per_section = (kLines - 6) / static_cast<int>(order.size());
    for (int section : order) {
        std::vector<const kv::PhrasePattern*> pool = by_section[section];
        pool.insert(pool.end(), shared.begin(), shared.end());
        for (int i = 0; i < per_section; ++i) {
            text += instantiate(*pool[rng() % pool.size()], rng);
        }
    }
    text += "End of turn report\n";
    return text;
}

struct Fixture {
    Fixture() : db(rep) {
        const kv::PhraseList list = kv::parse_phrase_list(phrase_list_text());
        db.load_templates_from_bytes(kv::compile_phrase_list(list));
        report = generate_report(list);
        for (char c : report) lines += c == '\n';
    }
    ThrowingReporter rep;
    kv::TemplateDb db;
    std::string report;
    std::int64_t lines = 0;
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

// The floor. Returns the number of words, so that nothing is optimised
// away.
struct WordSpan {
    const char* text;
    std::uint32_t length;
    std::int32_t tag;
    std::int32_t value;
};

std::int64_t split_and_classify(std::string_view report) {
    WordSpan words[kv::TokenLine::kMaxTokens];
    std::int64_t total = 0;
    const char* p = report.data();
    const char* const end = p + report.size();
    while (p < end) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const char* eol = nl ? static_cast<const char*>(nl) : end;
        int n = 0;
        while (n < kv::TokenLine::kMaxTokens) {
            while (p < eol && (*p == ' ' || *p == '\t')) ++p;
            if (p == eol) break;
            const char* b = p;
            while (p < eol && *p != ' ' && *p != '\t') ++p;
            const char* q = b + (*b == '-' || *b == '+');
            bool digit = false, whole = true, number = true;
            std::int32_t v = 0;
            for (const char* c = q; c < p; ++c) {
                if (*c >= '0' && *c <= '9') {
                    digit = true;
                    v = v * 10 + (*c - '0');
                } else if (*c == '.') {
                    whole = false;
                } else {
                    number = false;
                    break;
                }
            }
            WordSpan& w = words[n++];
            w.text = b;
            w.length = static_cast<std::uint32_t>(p - b);
            w.tag = !(number && digit) ? kv::TAG_WORD : whole ? kv::TAG_INTEGER : kv::TAG_DECIMAL;
            w.value = *b == '-' ? -v : v;
        }
        benchmark::DoNotOptimize(words);
        total += n;
        p = eol + 1;
    }
    return total;
}

// Times `iterations` passes of the floor.
double floor_seconds(const std::string& report, std::int64_t iterations) {
    const auto t0 = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < iterations; ++i) benchmark::DoNotOptimize(split_and_classify(report));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report_figures(benchmark::State& state, std::int64_t lines, double seconds, const std::string& report) {
    const double per_line = seconds * 1e9 / static_cast<double>(state.iterations() * lines);
    state.counters["ns_per_line"] = per_line;
    if (!report.empty()) {
        const double floor = floor_seconds(report, state.iterations());
        state.counters["x_split"] = seconds / floor;
    }
}

void BM_SplitAndClassify(benchmark::State& state) {
    const Fixture& f = fixture();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(split_and_classify(f.report));
    report_figures(state, f.lines, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), {});
}
BENCHMARK(BM_SplitAndClassify)->Unit(benchmark::kMillisecond);

void BM_ReadAndTokenise(benchmark::State& state) {
    const Fixture& f = fixture();
    kv::TokenLine tokens(nullptr);
    std::string line;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kv::MemoryLineSource src(f.report);
        std::int64_t n = 0;
        while (src.read_line(line)) n += tokens.tokenise_line(line);
        benchmark::DoNotOptimize(n);
    }
    report_figures(state, f.lines, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                   f.report);
}
BENCHMARK(BM_ReadAndTokenise)->Unit(benchmark::kMillisecond);

void BM_RecognitionLoop(benchmark::State& state) {
    const Fixture& f = fixture();
    NullUi ui;
    kv::ReportReader reader(f.db, ui, "janu febr marc apri may  june july augu sept octo nove dece");
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kv::MemoryLineSource src(f.report);
        reader.import_report(src, kv::ImportType::Turn);
        benchmark::DoNotOptimize(reader.highest_section());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!reader.recognised() || reader.highest_section() != 76) state.SkipWithError("report not read through");
    report_figures(state, f.lines, seconds, f.report);
}
BENCHMARK(BM_RecognitionLoop)->Unit(benchmark::kMillisecond);

}  // namespace
