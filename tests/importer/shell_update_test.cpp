// The real tarnip on the headless host, merging the report's position
// character into a master that already holds it: the side-by-side
// question answered with M and with I, and the coat of arms of the report
// header in the heraldry table.

#include <gtest/gtest.h>

#include "foundation/string_ids.h"
#include "importer/report_date.h"
#include "shell_support.h"
#include "world/datestamp.h"

namespace kv::test::shell {
namespace {

constexpr std::int32_t kJan94 = 757382400;

class ShellUpdate : public TarnipTest {
protected:
    // The sample report, and a master holding position 12 with an older
    // date.
    void prepare() {
        make_master("master");
        write_all("turn.txt", sample_header());
        Db db;
        ASSERT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
        CharacterRecord c = new_character();
        c.owner = 12;
        c.race = 1;
        c.datestamp = kJan94;
        c.name = db.texts.store_text("Lord Alaric");
        ASSERT_NE(db.world.trees().insert(12, c), nullptr);
        ASSERT_TRUE(db.world.save_database("master", {}, false).ok);
    }
    // Characters asked about ("F" twice: take import, take newer, ask),
    // Go!, the answer, and the end of the run.
    void run_answering(char answer) {
        host_.push_key_name("space");
        set_name('M', "master");
        set_name('I', "turn.txt");
        host_.push_text("FF");
        go();
        snap();
        host_.push_text(std::string(1, answer));
        for (int i = 0; i < 10; ++i) host_.push_key_name("space");
        ASSERT_EQ(run(), std::optional<int>(0));
    }
    std::uint32_t report_date() { return read_date("03-15-95", kReportDateFormat, str(sid::kMonthList)); }
};

TEST_F(ShellUpdate, AskUserShowsTheDatesAndMKeepsTheMasters) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(run_answering('m'));
    ASSERT_EQ(screens_.size(), 1u);
    const std::string& s = screens_[0];
    // The box: six lines centred on row 12, columns 3-76.
    EXPECT_EQ(trim(cells_of(s, 9, 3, 76)), "Lord Alaric #12: Datestamp");
    EXPECT_EQ(cells_of(s, 10, 3, 76), "Master                               Import                               ");
    EXPECT_EQ(cells_of(s, 11, 3, 76), std::string(74, '-'));
    const std::string dates = cells_of(s, 12, 3, 76);
    EXPECT_EQ(trim(dates.substr(0, 37)), format_datestamp(kJan94));
    EXPECT_EQ(trim(dates.substr(37)), format_datestamp(static_cast<std::int32_t>(report_date())));
    EXPECT_EQ(trim(cells_of(s, 14, 3, 76)), "Please choose (M)aster or (I)mport:");

    Db db;
    ASSERT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
    const CharacterRecord c = *db.world.trees().find<CharacterRecord>(12);
    EXPECT_EQ(+c.datestamp, kJan94);
    EXPECT_EQ(+c.race, 1);
    EXPECT_EQ(std::string(db.texts.get_text(c.name)), "Lord Alaric");
    // The header's coat of arms is position 12's entry.
    EXPECT_EQ(+c.heraldry, 0);
    const HeraldryEntry e = db.world.heraldry()[0];
    EXPECT_EQ(+e.herald_position, 12);
    EXPECT_EQ(std::string(db.texts.get_text(e.colours[0])), "Azure, a silver tower between two stars");
    EXPECT_EQ(std::string(db.texts.get_text(e.colours[1])), "Bordure gules");
}

TEST_F(ShellUpdate, AskUserAnsweredITakesTheImport) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(run_answering('I'));
    Db db;
    ASSERT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
    const CharacterRecord c = *db.world.trees().find<CharacterRecord>(12);
    EXPECT_EQ(static_cast<std::uint32_t>(c.datestamp), report_date());
    EXPECT_EQ(+c.race, 1);
    EXPECT_EQ(+c.owner, 12);
}

}  // namespace
}  // namespace kv::test::shell

namespace kv::test::shell {
namespace {

// A report whose own character is of a race the item list does not know.
std::string goblin_report() {
    std::string head = sample_header();
    head.resize(head.size() - std::string_view("End of turn report\n").size());
    return head +
           "----\n"
           "Character Lord Alaric ID# 12 age 41\n"
           "  Snow Goblin Noble Male Unmasked\n"
           "End of turn report\n";
}

class ShellLearning : public TarnipTest {
protected:
    static void start(HeadlessHost& h) {
        h.push_key_name("space");
        for (const auto& [key, name] : {std::pair{'M', "master"}, std::pair{'I', "turn.txt"}}) {
            h.push_text(std::string(1, key));
            h.push_text(name);
            h.push_key_name("Enter");
        }
        h.push_click(8 * 20 + 4, 8 * 20 + 4);  // Go!
    }
};

TEST_F(ShellLearning, AWordLearnedInOneRunIsNotAskedInTheNext) {
    make_master("master");
    write_all("turn.txt", goblin_report());

    // First run: the three words are no race, the first two are (2090).
    start(host_);
    snap();
    host_.push_text("0");
    host_.push_key_name("Enter");
    snap();
    host_.push_text("2090");
    host_.push_key_name("Enter");
    for (int i = 0; i < 10; ++i) host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));
    ASSERT_EQ(screens_.size(), 2u) << (screens_.empty() ? "" : screens_[0]);
    EXPECT_TRUE(contains(screens_[0], "What is the ID# of \"Snow Goblin Noble\"?"));
    EXPECT_TRUE(contains(screens_[0], "( enter 0 if Snow Goblin Noble is not a valid race )"));
    EXPECT_TRUE(contains(screens_[1], "What is the ID# of \"Snow Goblin\"?"));

    // Second run, the same report: nothing is asked.
    HeadlessHost next;
    start(next);
    std::vector<std::string> shots;
    for (int i = 0; i < 10; ++i) {
        next.push_action([&] { shots.push_back(next.screen_text()); });
        next.push_key_name("space");
    }
    {
        Tarnip t(next);
        ASSERT_EQ(t.run(), std::optional<int>(0));
    }
    for (const std::string& s : shots) EXPECT_FALSE(contains(s, "What is the ID#")) << s;

    Db db;
    ASSERT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
    const CharacterRecord c = *db.world.trees().find<CharacterRecord>(12);
    EXPECT_EQ(+c.race, 2090);
    EXPECT_EQ(+c.status, 346);
    EXPECT_EQ(+c.sex, 0);
}

}  // namespace
}  // namespace kv::test::shell
