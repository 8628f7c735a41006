// Reading a turn report of 100,000 lines generated from the phrase list:
// the bare reading and tokenising of every line (no dictionary), and the
// whole recognition loop (tokenising with dictionary lookups, the phrase
// machine, the section choice and the dispatch to parsers that do
// nothing). Compare the two times: recognition should cost little more
// than reading.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

void BM_ReadAndTokenise(benchmark::State& state) {
    const Fixture& f = fixture();
    kv::TokenLine tokens(nullptr);
    std::string line;
    for (auto _ : state) {
        kv::MemoryLineSource src(f.report);
        std::int64_t n = 0;
        while (src.read_line(line)) n += tokens.tokenise_line(line);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * f.lines);
}
BENCHMARK(BM_ReadAndTokenise)->Unit(benchmark::kMillisecond);

void BM_RecognitionLoop(benchmark::State& state) {
    const Fixture& f = fixture();
    NullUi ui;
    kv::ReportReader reader(f.db, ui, "janu febr marc apri may  june july augu sept octo nove dece");
    for (auto _ : state) {
        kv::MemoryLineSource src(f.report);
        reader.import_report(src, kv::ImportType::Turn);
        benchmark::DoNotOptimize(reader.highest_section());
    }
    if (!reader.recognised() || reader.highest_section() != 76) state.SkipWithError("report not read through");
    state.SetItemsProcessed(state.iterations() * f.lines);
}
BENCHMARK(BM_RecognitionLoop)->Unit(benchmark::kMillisecond);

}  // namespace
