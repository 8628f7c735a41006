// tarnip driven through the scripted runner, as a user of the tools runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "foundation/string_ids.h"
#include "importer/import_run.h"
#include "shell_support.h"

namespace kv::test::shell {
namespace {

class ShellScreenplay : public TarnipTest {
protected:
    // Runs the runner in the current directory; its standard output and
    // error, and its exit status.
    std::string play(const std::string& script, int& status) {
        write_all("script.txt", script);
        const std::string cmd = std::string("'") + KV_SCREENPLAY_PATH + "' tarnip script.txt 2>&1";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return "";
        std::string out;
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int rc = ::pclose(p);
        status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return out;
    }
};

TEST_F(ShellScreenplay, ImportsTheSampleReportIntoAMaster) {
    make_master("master");
    // The sample report's header behind a date line that the header cannot
    // read (the whole report gives more status lines than the window shows
    // at once).
    write_all("turn.txt", "Turn date: someday\r\n" + sample_header());
    int status = -1;
    const std::string out = play(
        "key space\n"
        "type Mmaster\n"
        "key Enter\n"
        "type Iturn.txt\n"
        "key Enter\n"
        "show\n"
        "cell 20 20\n"
        "show\n"
        "key space\n",
        status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("program ended with status 0"), std::string::npos) << out;
    // The menu with the two names, then the status window at the run's end.
    const std::size_t second = out.find("--- screen", out.find("--- screen") + 1);
    ASSERT_NE(second, std::string::npos) << out;
    const std::string menu = out.substr(0, second);
    const std::string end = out.substr(second);
    EXPECT_NE(menu.find("Master Map    master"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Import File   turn.txt"), std::string::npos) << menu;
    EXPECT_NE(end.find("   Recognized Vostrel turn -- proceeding"), std::string::npos) << end;
    EXPECT_NE(end.find("   " + str(sid::kFinished)), std::string::npos) << end;
    for (std::string_view ext : kMasterExtensions) EXPECT_TRUE(fs::exists("master" + std::string(ext))) << ext;
    EXPECT_TRUE(fs::exists("backup/master.map"));
    EXPECT_EQ(read_all("userpref").size(), 259u);
    EXPECT_EQ(read_all("parse.log"), "Could not parse \"Turn date: someday\"\n");
}

}  // namespace
}  // namespace kv::test::shell
