// The real tarnip on the headless host importing a tagged report with the
// Type field set to tagged: the objects it describes are in the master.

#include <gtest/gtest.h>

#include "shell_support.h"

namespace kv::test::shell {
namespace {

class ShellCoded : public TarnipTest {};

TEST_F(ShellCoded, ATaggedReportImportsWithTypeTagged) {
    write_all(std::string(kItemFile), "Items\n201,Human\n202,Elf\n");
    make_master("master");
    write_all("tagged.rpt",
              "%101 Lord Fox #12, Human Male   <3/4>\r\n"
              "%013   ; seen at the ford\r\n"
              "\r\n"
              "%201 Town #5   < 2 / 2 >\r\n"
              "%203   100 Elf pop.\r\n"
              "%101 Character #70000\r\n");
    host_.push_key_name("space");
    click_cell(65, 4);  // Type: tagged
    set_name('M', "master");
    set_name('I', "tagged.rpt");
    go();
    for (int i = 0; i < 10; ++i) host_.push_key_name("space");
    ASSERT_EQ(run(), std::optional<int>(0));

    Db db;
    ASSERT_TRUE(db.world.open_database("master", World::Damage::Report).ok);
    const CharacterRecord* c = db.world.trees().find<CharacterRecord>(12);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(db.texts.get_text(c->name)), "Lord Fox");
    EXPECT_EQ(+c->race, 201);
    EXPECT_EQ(+c->sex, 0);
    EXPECT_EQ(+c->x, 2);
    EXPECT_EQ(+c->y, 3);
    EXPECT_EQ(std::string(db.texts.get_text(c->comments[0])), "seen at the ford");
    const ForceRecord* f = db.world.trees().find<ForceRecord>(5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(+f->force_type, 1);
    EXPECT_EQ(+f->pop_amount[0], 100);
    EXPECT_EQ(+f->pop_race[0], 202);
    EXPECT_EQ(+db.world.province_at(1, 1).first_force, 5);
    // The ID out of range is in the parse log.
    EXPECT_NE(read_file("parse.log").find("#70000"), std::string::npos);
}

}  // namespace
}  // namespace kv::test::shell
