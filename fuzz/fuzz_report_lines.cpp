// Fuzz target: reading a report of any bytes. The first byte picks the
// report type; the rest is the report. Every line is tokenised, recognised
// against a small template database and handed to parsers that scan and
// join tokens the way the section parsers do, with indexes taken from the
// line itself.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/reporter.h"
#include "fuzz/fuzz_support.h"
#include "importer/report_reader.h"
#include "importer/template_compiler.h"
#include "importer/template_db.h"

namespace {

class QuietUi final : public kv::ImportUi {
public:
    void status_line(std::string_view text) override { chars += text.size(); }
    void log_parse(std::string_view text) override { chars += text.size(); }
    std::size_t chars = 0;
};

constexpr std::string_view kPhrases =
    "words ID# [ : # Spec Guild of\n"
    "2 1 start Vostrel Games Turn Report\n"
    "1 1 start Position <int>\n"
    "3 1 start Turn date:\n"
    "4 1 start Your coat of arms:\n"
    "5 0 cont <word>\n"
    "7 0 cont ----\n"
    "6 6 start Characters of Position\n"
    "12 6 cont Character\n"
    "46 0 cont <int> <int>\n"
    "91 0 cont Fertility <dec>\n"
    "81 11 start Force <word> ID#: <int>\n"
    "150 16 start Guilds:\n"
    "201 0 cont Market\n"
    "200 21 start Marketplaces:\n"
    "432 56 start Survey of <int> <int>\n"
    "502 71 start Province <int> <int> :\n"
    "76 76 start End of turn report\n";

const std::vector<std::uint8_t>& template_image() {
    static const std::vector<std::uint8_t> image =
        kv::compile_phrase_list(kv::parse_phrase_list(kPhrases));
    return image;
}

// Scans and joins with token indexes computed from the line, as parsers
// do (index of a find, plus or minus a few, counts less an index).
class ScanningParser final : public kv::SectionParser {
public:
    void parse(kv::ReportReader& reader, int phrase_id, int count) override {
        if (phrase_id == 0) return;
        kv::TokenLine& t = reader.tokens();
        int w1 = t.find_first_int();
        int w2 = t.find_next_int();
        const int id = t.find_word("ID#");
        const int colon = t.find_word(":");
        const int hash = t.find_word_starting_with('#');
        const int comma = t.find_word_ending_with(',');
        const int dec = t.find_first_decimal();
        sink += t.find_next_decimal() + t.find_first_literal() + t.find_next_literal();
        sink += t.find_next_word("of") + t.find_next_word_starting_with('<') + t.find_next_word_ending_with(')');
        for (int i : {w1, w2, id, colon, hash, comma, dec, count - 1, count - 3}) {
            sink += t.join_tokens(i - 1, t.tag(i + 1), count - i - 3).size();
            sink += t.join_until(i + 2, "ID#").size();
            sink += t.join_tokens(i, 0, 1).size();
            sink += static_cast<std::size_t>(t.int_value(i - 1) & 0xFF);
            sink += static_cast<std::size_t>(t.decimal_value(i + 1) > 0);
            sink += t.text(i).size() + t.token_is(i, "Guild");
        }
        if (count > 5) reader.log_unparsed();
        t.set_cursor(count + 10);
        sink += t.find_next_int();
        t.set_cursor(-5);
        sink += t.find_next_literal();
    }
    std::size_t sink = 0;
};

class Sink final : public kv::HeaderSink {
public:
    void store_header(std::int16_t id, const kv::DescriptionCapture& arms, std::uint32_t) override {
        n += static_cast<std::size_t>(id & 1) + arms.slot(0).size() + arms.slot(1).size();
    }
    std::size_t n = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kv::fuzz::QuietReporter rep;
    kv::TemplateDb db(rep);
    db.load_templates_from_bytes(template_image());
    QuietUi ui;
    kv::ReportReader reader(db, ui, "janu febr marc apri may  june july augu sept octo nove dece");
    ScanningParser parser;
    for (int s : kv::ReportReader::kParserSections) reader.set_section_parser(s, &parser);
    Sink sink;
    reader.set_header_sink(&sink);
    const kv::ImportType type = size && (data[0] & 1) ? kv::ImportType::Coded : kv::ImportType::Turn;
    const std::string_view text = size ? std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1)
                                       : std::string_view();
    kv::MemoryLineSource src(text);
    reader.import_report(src, type);
    return 0;
}
