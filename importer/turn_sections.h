#pragma once
// The parsers of the sections of a turn report: the position's own
// characters (6), the forces seen with their guilds and characters (11),
// guilds (16), marketplaces (21), and the provinces with the forces in
// them (56, 71). Each reads the tokens of the lines the reading loop hands
// it, fills working records and hands every completed object, stamped
// with the report date, to the object update exactly once; the working
// record is then a fresh copy of its blank record again.
//
// Parse state lives in a TurnParse object that the run owns and that the
// parsers share (sections 11, 16, 56 and 71 share their force, province,
// character and guild).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "importer/import_context.h"
#include "importer/report_reader.h"
#include "world/possessions.h"
#include "world/records.h"

namespace kv {

// The entries of a possession list being read.
class PossessionBuffer {
public:
    explicit PossessionBuffer(int capacity) : capacity_(capacity) {}
    void clear() {
        list_ = {};
        count_ = 0;
    }
    void add(std::int16_t item, std::int32_t amount);
    int count() const { return count_; }
    PossessionList& list() { return list_; }
    int capacity() const { return capacity_; }
    void set_count(int n) { count_ = n; }

private:
    PossessionList list_{};
    int count_ = 0;
    int capacity_;
};

// What a parser reads from the current line.
class LineReading {
public:
    explicit LineReading(ReportReader& r);
    TokenLine& tokens() { return t_; }
    int count() const { return t_.count(); }
    // The n-th whole number of the line (1-based) and its token index;
    // 0 and -1 when there are fewer.
    std::int32_t w(int n) const;
    int w_at(int n) const;
    int ints() const { return static_cast<int>(ints_.size()); }
    // The value of token i: a whole number, a decimal rounded to the
    // nearest, or the leading digits of a word ("2,", "40>", "#9.").
    std::int32_t value(int i) const;
    // The object ID of a line: the number after "ID#" (a name may hold
    // numbers of its own), else the first whole number.
    std::int32_t id_after_marker() const;
    // Index of the first token from `from` whose text is `word`; -1.
    int index_of(std::string_view word, int from = 0) const;
    // The texts of tokens from `start` up to (not including) the first
    // token whose text is `stop`, or to the end of the line.
    std::string join_until(int start, std::string_view stop);
    // `n` tokens from `start`; an empty text when n is 0 or less.
    std::string join_n(int start, int n);
    // The whole line from token `start` on.
    std::string join_rest(int start);
    std::string text(int i) const { return std::string(t_.text(i)); }
    // The line as read, without its line end.
    std::string raw() const;

private:
    ReportReader& r_;
    TokenLine& t_;
    std::array<int, TokenLine::kMaxTokens> ints_storage_{};
    std::span<int> ints_;
};

std::int16_t clamp16(long long v);
std::uint8_t clamp8(long long v);
std::int8_t clamp_s8(long long v);

class TurnParse;

class OwnCharactersParser final : public SectionParser {
public:
    explicit OwnCharactersParser(TurnParse& p);
    void parse(ReportReader& reader, int phrase_id, int count) override;
    void release();

private:
    void close(ReportReader& reader);
    void open(ReportReader& reader, LineReading& line);
    void act(ReportReader& reader, LineReading& line, int phrase);
    void deity(LineReading& line);
    void familiar(LineReading& line);

    TurnParse& p_;
    bool open_ = false;
    std::int16_t id_ = 0;
    int last_ = 0;
    CharacterRecord character_ = new_character();
    GuildRecord guild_ = new_guild();
    PossessionBuffer possessions_{possession_capacity(ObjectKind::Character)};
};

class ForcesParser final : public SectionParser {
public:
    explicit ForcesParser(TurnParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void act(ReportReader& reader, LineReading& line, int phrase);
    void unit_line(ReportReader& reader, LineReading& line);
    void unit_ratings(LineReading& line, int from);
    void guild_line(ReportReader& reader, LineReading& line);

    TurnParse& p_;
    bool unit_continues_ = false;
    int unit_index_ = -1;
};

class GuildsParser final : public SectionParser {
public:
    explicit GuildsParser(TurnParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);
    void open(ReportReader& reader, LineReading& line, int phrase);

    TurnParse& p_;
    bool open_ = false;
    std::int16_t id_ = 0;
    int slot_ = 0;
    int last_ = 0;
    GuildRecord guild_ = new_guild();
    KnownParts parts_;
    PossessionBuffer possessions_{possession_capacity(ObjectKind::Guild)};
};

class MarketsParser final : public SectionParser {
public:
    explicit MarketsParser(TurnParse& p) : p_(p) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);

    TurnParse& p_;
    bool open_ = false;
    std::int16_t id_ = 0;
    int offers_ = 0;
    int last_ = 0;
    MarketRecord market_ = new_marketplace();
    KnownParts parts_;
    PossessionBuffer possessions_{possession_capacity(ObjectKind::Marketplace)};
};

class ProvincesParser final : public SectionParser {
public:
    // `survey` reads section 56 (province survey), else section 71.
    ProvincesParser(TurnParse& p, bool survey) : p_(p), survey_(survey) {}
    void parse(ReportReader& reader, int phrase_id, int count) override;

private:
    void complete(ReportReader& reader);
    void open_province(int x, int y);

    TurnParse& p_;
    bool survey_;
    bool province_open_ = false;
    int x_ = -1, y_ = -1;
    int last_ = 0;
};

// The shared state and the operations every section uses.
class TurnParse {
public:
    explicit TurnParse(ImportContext& ctx);
    TurnParse(const TurnParse&) = delete;
    TurnParse& operator=(const TurnParse&) = delete;

    // Plugs the parsers into the reader's table.
    void plug_into(ReportReader& reader);
    // After the report: releases whatever the working records still hold
    // that no object took (so the saved text store keeps no orphans).
    void release_working_records();

    ImportContext& ctx;

    // Hands the record, stamped with the report date, to the object update
    // and makes it a fresh blank record again.
    void hand_over(ReportReader& r, std::int16_t id, ForceRecord& rec, const KnownParts& parts = {});
    void hand_over(ReportReader& r, std::int16_t id, CharacterRecord& rec);
    void hand_over(ReportReader& r, std::int16_t id, GuildRecord& rec, const KnownParts& parts = {});
    void hand_over(ReportReader& r, std::int16_t id, MarketRecord& rec, const KnownParts& parts = {});
    void hand_over_province(ReportReader& r, int x, int y);

    // The possession list of the buffer in place of the record's old one.
    TextHandle store_possessions(PossessionBuffer& b, TextHandle field);
    // The buffer from the list the working record holds.
    void reload_possessions(PossessionBuffer& b, TextHandle field);
    // A possession entry line (at least 4 tokens): amount W1, item W2.
    void possession_entry(LineReading& line, PossessionBuffer& b, bool reload, TextHandle field);
    // The heraldry of the captured lines, then the capture is reset; -1
    // when none were captured.
    int captured_arms(DescriptionCapture& capture, int position);
    // A character line ("* Name ID# n <..> <..> race status Sex") inside
    // force or guild `inside`.
    void character_line(ReportReader& reader, LineReading& line, std::int16_t inside, std::uint16_t kind);
    // Stores the character being built, if any.
    void flush_character(ReportReader& reader);
    // Releases what a working record holds that no object took, and makes
    // it blank again.
    void discard(ForceRecord& r);
    void discard(CharacterRecord& r);
    void discard(GuildRecord& r);
    void discard(MarketRecord& r);
    void discard(ProvinceRecord& r);
    void flush_guild(ReportReader& reader);
    // The learned sex of a word: 0 or 1, else -1.
    std::int8_t learned_sex(std::string_view word) const;
    // Race and status of the words start..start+n-1 (the race from the
    // end when `race_from_end`); logs the line when either is not found.
    void race_and_status(ReportReader& reader, LineReading& line, int start, int n, bool race_from_end,
                         CharacterRecord& c);
    // Adds a special resource amount (at most four, in line order).
    void add_special(int item, std::int32_t amount);
    void fertility_line(LineReading& line);
    void resource_line(LineReading& line, int phrase);

    // ---- the force of sections 11, 56 and 71 and what stands in it ----
    bool force_open = false;
    std::int16_t force_id = 0;
    ForceRecord force = new_force();
    KnownParts force_parts;
    ProvinceRecord province = blank_province();
    KnownParts province_parts;
    std::int16_t character_id = 0;
    CharacterRecord character = new_character();
    // The force's owner as its "Owned by" line names it, until the banner
    // or the force's end hands it over.
    CharacterRecord owner = new_character();
    bool owner_pending = false;
    void flush_owner(ReportReader& reader);
    std::int16_t guild_id = 0;
    GuildRecord guild = new_guild();
    KnownParts guild_parts;
    TroopBlock troops = new_troop_block();
    int units = 0;
    PossessionBuffer force_possessions{possession_capacity(ObjectKind::Force)};
    std::int16_t population_race = 0;
    bool guild_mode = false;
    bool character_mode = false;
    int last = 0;
    // Coats of arms of the force sections.
    DescriptionCapture capture;

    // Section 11's completion of its force (phrase 0).
    void complete_force(ReportReader& reader);
    void open_force(ReportReader& reader, std::int16_t id);

    ForcesParser forces{*this};
    OwnCharactersParser own{*this};
    GuildsParser guilds{*this};
    MarketsParser markets{*this};
    ProvincesParser survey{*this, true};
    ProvincesParser provinces{*this, false};
};

}  // namespace kv
