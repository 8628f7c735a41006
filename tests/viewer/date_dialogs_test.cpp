// The set-date command through the real viewer, and the datestamp dialog.

#include "viewer/date_dialogs.h"

#include "map_fixture.h"
#include "editor_fixture.h"
#include "world/datestamp.h"

namespace kv::test {
namespace {

class SetDateTest : public DemoViewerTest {
protected:
    void set_date(const std::string& typed) {
        host_.push_text(hot(1));
        host_.push_text(hot(10));
        // Taken before the date is typed, so each screen shows the date in force until then, not
        // the one being entered.
        snap();
        host_.push_text(typed);
        host_.push_key_name("Enter");
    }
};

TEST_F(SetDateTest, TheTypedDateBecomesTheEditDateAndStampsEdits) {
    const std::string months = str(142);
    const std::int32_t jan5 = parse_date("jan 5 '95", months);
    // Stops here if the text doesn't parse, since comparing edit dates with a zero would say
    // little.
    ASSERT_NE(jan5, 0);
    open_demo();
    set_date("jan 5 '95");
    at([&](Karvel& k) {
        EXPECT_EQ(k.edit_date(), jan5);
        EXPECT_EQ(k.edit_stamp(), jan5);
    });
    set_date("5 jan 95");  // not a date: the edit date stays
    at([&](Karvel& k) { EXPECT_EQ(k.edit_date(), jan5); });
    quit_without_saving();
    EXPECT_EQ(run(), std::optional<int>(0));
    // One screen per call: the second, taken before the refused text is typed, shows the first
    // call's date.
    ASSERT_EQ(screens_.size(), 2u);
    // Today's date while none is set, then the one set.
    const std::string today = format_datestamp(static_cast<std::int32_t>(HeadlessHost::kStartCalendar));
    EXPECT_TRUE(contains(screens_[0], str(143) + today)) << screens_[0];
    EXPECT_TRUE(contains(screens_[1], str(143) + format_datestamp(jan5))) << screens_[1];
    EXPECT_TRUE(contains(screens_[1], str(144))) << screens_[1];
}

// Calls the dialog directly, without the viewer around it.
TEST_F(MapTest, EditDatestampTakesAParsedDateOnly) {
    std::int32_t stamp = 77;
    host.push_text("Mar 7 1995\r");
    EXPECT_TRUE(edit_datestamp(display, clip, fields, strings, stamp));
    // Letter case and a four-digit year make no difference: both spellings give one stamp.
    EXPECT_EQ(stamp, parse_date("mar 7 95", strings));
    host.push_text("nonsense\r");
    EXPECT_FALSE(edit_datestamp(display, clip, fields, strings, stamp));
    // After a refusal the stamp still holds the last good date.
    EXPECT_EQ(stamp, parse_date("mar 7 95", strings));
}

}  // namespace
}  // namespace kv::test
