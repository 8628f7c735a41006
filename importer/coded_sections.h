#pragma once
// The parsers of a tagged report, the one karvel writes: every line starts
// with a line tag "%nnn" whose code says what the line holds. Codes
// 101-199 describe characters, 201-299 forces, 301-399 guilds, 401-499
// marketplaces and 501-599 the province report; codes below 100 continue
// the object being read (owner, coat of arms, comments, possessions,
// datestamp, troop units). Each parser fills working records and hands
// every completed object to the object update exactly once; the working
// record is then a fresh blank record again.
//
// The lines are read from an editable copy of their tokens (CodedLine), so
// that commas can be taken off words without touching the reader's tokens,
// and numbers written inside words ("2,", "40>", "#9.") are read from
// their leading digits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "importer/import_context.h"
#include "importer/report_reader.h"
#include "importer/tokens.h"
#include "importer/turn_sections.h"
#include "world/possessions.h"
#include "world/records.h"

namespace kv {

// IDs a tagged report may name; others open nothing and are logged.
inline constexpr long kCodedMaxId = 32767;

// One tagged line's tokens as editable texts.
class CodedLine {
public:
    void load(const TokenLine& tokens);
    int count() const { return static_cast<int>(text_.size()); }
    bool has(int i) const { return i >= 0 && i < count(); }
    std::string_view text(int i) const { return has(i) ? std::string_view(text_[static_cast<std::size_t>(i)]) : ""; }
    bool is_integer(int i) const;
    bool is_decimal(int i) const;
    bool starts_with(int i, char c) const { return !text(i).empty() && text(i).front() == c; }
    bool ends_with(int i, char c) const { return !text(i).empty() && text(i).back() == c; }
    // The value of a token: a whole number, a decimal rounded to the
    // nearest, or the leading digits of a word; 0 when it has none.
    long long value(int i) const;
    // A decimal value (words read from their leading number).
    double decimal(int i) const;
    // The number after the first "#" of the token; -1 when it has none.
    long long number_after_hash(int i) const;
    // The first token from `from` that starts (ends) with c; -1 when none.
    int find_start(char c, int from = 1) const;
    int find_end(char c, int from = 1) const;
    int find_text(std::string_view word, int from = 1) const;
    // Takes the final "," off word tokens from `start` on, after at most
    // `limit` removals (0 = no limit) or `span` tokens looked at (0 = no
    // limit).
    void strip_commas(int start, int limit, int span);
    void strip_comma(int i) { strip_commas(i, 1, 1); }
    // `k` tokens from `start`, one blank between them; a count of 0 or
    // less gives "".
    std::string join(int start, int k) const;
    // Every token from `start` to the end of the line.
    std::string rest(int start) const { return join(start, count()); }

private:
    std::vector<std::string> text_;
    std::vector<std::int32_t> tag_;
};

// Coat-of-arms lines, owner and possessions of the object being read.
struct CodedCommon {
    explicit CodedCommon(ObjectKind kind) : possessions(possession_capacity(kind)) {}
    std::int16_t id = 0;
    std::array<std::string, 2> arms;
    int arms_count = 0;
    PossessionBuffer possessions;
    // Whether the report listed possessions (an empty list included).
    bool possessions_seen = false;
    void reset() {
        id = 0;
        arms = {};
        arms_count = 0;
        possessions.clear();
        possessions_seen = false;
    }
};

class CodedParse;

class CodedCharacters final : public SectionParser {
public:
    explicit CodedCharacters(CodedParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);
    void head(ReportReader& reader);
    void marks(ReportReader& reader);
    void titles();
    void attributes();
    void equipment();
    void skills();
    void reset();

    CodedParse& p_;
    CodedCommon c_{ObjectKind::Character};
    CharacterRecord character_ = new_character();
    CharacterRecord owner_ = new_character();
    std::int16_t force_id_ = 0;
    ForceRecord force_ = new_force();
    std::int16_t guild_id_ = 0;
    GuildRecord guild_ = new_guild();
    // The attribute format matched last (0-16).
    int last_format_ = 16;
};

class CodedForces final : public SectionParser {
public:
    explicit CodedForces(CodedParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);
    void head(ReportReader& reader);
    void fortifications();
    int fortification(int a, int previous);
    void population();
    void soldiers();
    void special_statuses();
    void reset();

    CodedParse& p_;
    CodedCommon c_{ObjectKind::Force};
    ForceRecord force_ = new_force();
    KnownParts parts_;
    CharacterRecord owner_ = new_character();
    std::int16_t owner_id_ = 0;
    TroopBlock troops_ = new_troop_block();
    int units_ = 0;
    std::uint8_t units_read_ = 0;
    int fort_previous_ = 0;
};

class CodedGuilds final : public SectionParser {
public:
    explicit CodedGuilds(CodedParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);
    void head(ReportReader& reader);
    void reset();

    CodedParse& p_;
    CodedCommon c_{ObjectKind::Guild};
    GuildRecord guild_ = new_guild();
    KnownParts parts_;
    CharacterRecord owner_ = new_character();
    int slot_ = 0;
};

class CodedMarkets final : public SectionParser {
public:
    explicit CodedMarkets(CodedParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);
    void head(ReportReader& reader);
    void offers();
    void reset();

    CodedParse& p_;
    CodedCommon c_{ObjectKind::Marketplace};
    MarketRecord market_ = new_marketplace();
    KnownParts parts_;
    CharacterRecord owner_ = new_character();
    int offers_ = 0;
};

class CodedProvinces final : public SectionParser {
public:
    explicit CodedProvinces(CodedParse& p);
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void hand_over();
    void legend();
    void grid_row(ReportReader& reader);
    void resources(ReportReader& reader);
    void herd();

    CodedParse& p_;
    bool open_ = false;
    ProvinceRecord province_ = blank_province();
    KnownParts parts_;
    int x_ = 0, y_ = 0;
    int chunk_x_ = 0;
    int tens_ = 0;
    bool high_ = false;
    bool narrow_ = false;
    std::array<std::int16_t, 256> symbols_;
};

// What the coded parsers share: the run's context, the line being read
// and the operations of the continuation codes.
class CodedParse {
public:
    // `months` is the text of string 142 (the month names of datestamps).
    CodedParse(ImportContext& context, std::string months)
        : ctx(context), strings(context.strings), dst(context.dst), month_names(std::move(months)) {}
    CodedParse(const CodedParse&) = delete;
    CodedParse& operator=(const CodedParse&) = delete;

    // Plugs the five parsers into the reader's table.
    void plug_into(ReportReader& reader);

    ImportContext& ctx;
    const StringTable& strings;
    DstFile& dst;
    std::string month_names;
    CodedLine line;
    // Plain words for the symbol learner (commas taken off).
    TokenLine words;

    TokenLine& words_of(int start, int k) {
        words.tokenise_line(line.join(start, k));
        return words;
    }
    TextStore& texts() { return ctx.world.text(); }

    // The ID ending an object's name: the last "#digits" token before the
    // first token that starts with "<" (from token 1); its index goes into
    // `at`. 0 when there is none; -1 (after logging the line) when the
    // number is outside 1..32767.
    // A guild or marketplace line's type part (" - a <type>") ends the
    // search instead.
    std::int16_t head_id(ReportReader& reader, int& at, bool typed = false);
    // Reads a continuation code shared by every object kind; false for
    // codes it does not know.
    template <class R>
    bool shared_code(ReportReader& reader, int code, CodedCommon& c, R& rec, KnownParts* parts);
    // A date of the form "%M %d %y" from token `start` on; two-digit years
    // 00-69 are 2000-2069.
    std::uint32_t read_stamp(ReportReader& reader, int start);
    // The coat of arms of the captured lines (-1 for none).
    int arms(CodedCommon& c, int position);
    TextHandle store_possessions(CodedCommon& c, TextHandle old);
    // Ends a guild or marketplace: the arms and possessions captured under
    // its head line go into `rec`, and `rec` into the database.
    template <class R>
    void store_holding(CodedCommon& c, R& rec, const KnownParts& parts);
    // Line 1 of a troop unit into `unit`: count, kinds, ratings, leader.
    void unit_line(TroopUnit& unit);
    // The guards line of a guild or marketplace into `rec.guards`, with
    // `known` marked in `parts`; a unit number outside 1-8 or a short line
    // goes to the parse log and changes nothing.
    template <class R>
    void guards_line(ReportReader& reader, R& rec, KnownParts& parts, std::uint16_t known);
    // The owner line of a force, guild or marketplace: the object's owner
    // and, when the line names one, the owner character (handed over).
    void owner_line(std::int16_t& owner_field, CharacterRecord& owner);
    void character_owner_line(CharacterRecord& c);

    CodedCharacters characters{*this};
    CodedForces forces{*this};
    CodedGuilds guilds{*this};
    CodedMarkets markets{*this};
    CodedProvinces provinces{*this};
};

}  // namespace kv
