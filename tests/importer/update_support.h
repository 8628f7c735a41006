/*
 * Lets importer tests run without a user and check every question asked. A test queues its answers
 * in ScriptedDialogs, which the importer reaches through ImportContext; each question takes the
 * answer at the front of the queue and leaves its prompt in boxes for later checks. UpdateFixture
 * builds a new database around these objects, and its TearDown fails the test if answers are left
 * over.
 */
#pragma once
// Shared fixture of the symbol, heraldry and object update tests: a fresh
// master database (20 by 20, 10 positions, the shipped item list and
// string file) in a scratch data directory, a learned-symbol dictionary,
// and questions answered from a script.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "importer/dst_file.h"
#include "importer/import_context.h"
#include "importer/import_dialogs.h"
#include "importer_support.h"
#include "world/database.h"
#include "world/objname.h"

namespace kv::test {

// Answers questions from a script and records every box: its lines as
// shown, number prompts included.
class ScriptedDialogs final : public ImportDialogs {
public:
    struct Box {
        std::vector<std::string> lines;
        // True if the text occurs anywhere within a single line; a phrase split over two lines is
        // not found.
        bool has(std::string_view text) const {
            for (const std::string& l : lines)
                if (l.find(text) != std::string::npos) return true;
            return false;
        }
    };

    // The next answers: numbers for number fields, characters for keys.
    void answer(int n) { script_.emplace_back(n); }
    // The argument's type decides which question it can answer: answer(5) suits a number field,
    // answer('5') a key press.
    void answer(char c) { script_.emplace_back(c); }
    bool script_done() const { return script_.empty(); }

    // Adds a box with a fixed number of empty lines. Earlier boxes stay, so a test can look at all
    // of them afterwards.
    void open_box(int lines) override {
        boxes.emplace_back();
        boxes.back().lines.resize(static_cast<std::size_t>(lines));
        open_ = true;
    }
    void show_line(int line, std::string_view text) override { put(line, text); }
    int read_number(int line, std::string_view prompt, int min, int max) override {
        put(line, prompt);
        // A missing answer, or one of the wrong type, fails the test but is not taken from the
        // queue. Returning min lets the importer carry on instead of hanging.
        if (script_.empty() || !std::holds_alternative<int>(script_.front())) {
            ADD_FAILURE() << "unexpected number question: " << prompt;
            return min;
        }
        const int n = std::get<int>(script_.front());
        script_.pop_front();
        // An answer out of range fails the test but is still returned as given.
        EXPECT_GE(n, min);
        EXPECT_LE(n, max);
        return n;
    }
    char read_key(std::string_view keys) override {
        if (script_.empty() || !std::holds_alternative<char>(script_.front())) {
            ADD_FAILURE() << "unexpected key question";
            return keys.empty() ? 0 : keys[0];
        }
        const char c = std::get<char>(script_.front());
        script_.pop_front();
        EXPECT_NE(keys.find(c), std::string_view::npos);
        return c;
    }
    // Accepts the ASCII characters from '!' to '~'. A space is not among them, so answer(' ')
    // fails here.
    char read_printable() override { return read_key("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"); }
    void close_box() override {
        EXPECT_TRUE(open_);
        open_ = false;
    }

    std::vector<Box> boxes;

private:
    // ASSERT_* needs a void function, which is why the checks stand here and not in read_number. A
    // bad line number fails the test and writes nothing.
    void put(int line, std::string_view text) {
        ASSERT_FALSE(boxes.empty());
        ASSERT_GE(line, 0);
        ASSERT_LT(static_cast<std::size_t>(line), boxes.back().lines.size());
        boxes.back().lines[static_cast<std::size_t>(line)] = std::string(text);
    }
    // One queue for both types, so numbers and keys must be asked for in exactly the scripted
    // order.
    std::deque<std::variant<int, char>> script_;
    bool open_ = false;
};

class UpdateFixture : public ::testing::Test {
protected:
    static constexpr int kPositions = 10;

    // Both files must be in place first: lis_init reads dbstring, and create_database is given
    // items.lst by its bare name.
    UpdateFixture() {
        std::filesystem::copy_file(std::string(KV_DATA_DIR) + "/dbstring", "dbstring");
        std::filesystem::copy_file(std::string(KV_DATA_DIR) + "/items.lst", "items.lst");
        if (strings.lis_init("./dbstring", rep) != 0) throw std::runtime_error("string table");
        NewDatabaseParams p;
        p.width = 20;
        p.height = 20;
        p.positions = kPositions;
        p.title = "Update test";
        p.item_file = "items.lst";
        const DbResult made = world.create_database(p);
        if (!made.ok) throw std::runtime_error("create: " + made.message);
    }

    // Runs after the constructor, so any warning raised while building the database stops the test
    // before its body.
    void SetUp() override { ASSERT_TRUE(rep.warnings.empty()); }
    void TearDown() override { EXPECT_TRUE(dialogs.script_done()) << "answers left unused"; }

    ObjectUpdate& update() { return ctx.update; }
    // Sets the first five options to m and leaves the last three fixed.
    void modes(std::uint8_t m) {
        const std::uint8_t o[8] = {m, m, m, m, m, 1, 3, 0};
        ctx.update.set_options(o);
    }
    std::string text(TextHandle h) { return texts.get_text(h); }
    // A token line of plain words (no phrase dictionary).
    TokenLine& words(std::string_view line) {
        // Each call refills the same tokens member, so a reference from an earlier call then shows
        // the new line.
        tokens.tokenise_line(line);
        return tokens;
    }

    ScratchCwd cwd{"kv_update"};
    StringTable strings;
    RecordingReporter rep;
    TextStore texts{strings, rep};
    ItemList items{strings, rep};
    World world{strings, rep, texts, items};
    ObjectNames names{world.trees(), texts, strings, rep};
    DstFile dst{rep, "grow"};
    RecordingUi ui;
    ScriptedDialogs dialogs;
    TokenLine tokens;
    ImportContext ctx{world, strings, rep, dst, ui, dialogs,
                      [this](ObjectKind k, std::int16_t id) { return names.Objname(id, true, kind_index(k)); }};
};

}  // namespace kv::test
