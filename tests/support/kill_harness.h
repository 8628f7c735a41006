#pragma once
// What the tests that kill a program in the middle of a save share: a large
// database made directly through the world, snapshots of a database's
// files, and running the scripted runner as a child process that is killed
// at a chosen moment of its save.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/item_list.h"
#include "foundation/strings.h"
#include "foundation/text_store.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/test_support.h"
#include "world/database.h"

namespace kv::test {

// The bytes of every file of a database that exists, by file name.
using DbFiles = std::map<std::string, std::string>;

inline DbFiles database_files(const std::string& dir, const std::string& name) {
    DbFiles out;
    for (std::string_view ext : kDatabaseExtensions) {
        const std::string f = dir + "/" + name + std::string(ext);
        if (std::filesystem::exists(f)) out[name + std::string(ext)] = read_file(f);
    }
    return out;
}

// Leftovers of a save of database `name` in a directory: temporaries,
// second names, records.
inline std::vector<std::string> save_leftovers(const std::string& dir, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(name + ".", 0) != 0) continue;
        if (n.ends_with(".new") || n.ends_with(".old") || n.ends_with(".cmt")) out.push_back(n);
    }
    return out;
}

// Makes the largest kind of database in the current directory: a 200 x 200
// map whose every province is edited and `objects` objects of each kind with
// names and comments, saved under `name`. The string table must be loaded;
// "items.lst" must exist.
inline void build_large_world(const StringTable& strings, const std::string& name, int objects) {
    RecordingReporter rep;
    TextStore text(strings, rep);
    ItemList items(strings, rep);
    World world(strings, rep, text, items);
    NewDatabaseParams p;
    p.width = 200;
    p.height = 200;
    p.title = "Largest world";
    p.item_file = "items.lst";
    if (!world.create_database(p).ok) throw std::runtime_error("create");
    // Named terrains: an import into the world asks no terrain symbol.
    world.install_default_terrain();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            ProvinceRecord& pr = world.province_at(x, y);
            pr.terrain = static_cast<std::int8_t>((x + y) % 20);
            pr.fertility = static_cast<std::int16_t>((x * y) % 500);
            pr.lumber = static_cast<std::int16_t>(x);
            pr.stone = static_cast<std::int16_t>(y);
        }
    std::vector<std::int16_t> ids(static_cast<std::size_t>(objects));
    std::iota(ids.begin(), ids.end(), std::int16_t{1});
    std::mt19937 rng(12345);
    std::shuffle(ids.begin(), ids.end(), rng);
    auto add = [&](auto rec, std::string_view word) {
        using R = decltype(rec);
        for (std::int16_t id : ids) {
            R r = rec;
            r.name = text.store_text(std::string(word) + " " + std::to_string(id));
            r.comments[0] = text.store_text("seen at the river crossing, turn " + std::to_string(id % 97));
            world.trees().insert<R>(id, r);
        }
    };
    add(new_force(), "Force");
    add(new_character(), "Character");
    add(new_guild(), "Guild");
    add(new_marketplace(), "Market");
    add(new_faction(), "Faction");
    if (!world.save_database(name, {}, false).ok) throw std::runtime_error("save");
}

// Appends bytes that every reader ignores (they follow the end of each
// file's contents) to every file of a database, so that a save of the same
// database writes different bytes into every file.
inline void append_ignored_tail(const std::string& name, std::string_view tail) {
    for (std::string_view ext : kDatabaseExtensions) {
        const std::string f = name + std::string(ext);
        if (std::filesystem::exists(f)) write_file(f, read_file(f) + std::string(tail));
    }
}

// Runs `screenplay PROGRAM SCRIPT` in `dir` as a child process, its output
// going to dir/screenplay.out. With a delay, waits until `watch` (a path in
// dir) appears, waits the delay more and kills the child with SIGKILL.
// Returns the microseconds from the appearance of `watch` to the end of the
// child (or to the kill), and whether the child was killed.
struct ChildRun {
    long watched_us = -1;  // -1: `watch` was never seen
    bool killed = false;
    int status = -1;
};

inline ChildRun run_screenplay(const std::string& screenplay, const std::string& program, const std::string& dir,
                               const std::string& script, const std::string& watch, long kill_after_us) {
    using Clock = std::chrono::steady_clock;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        // The runner's report goes to a file beside the database (outside
        // it: "screenplay.out" is no database file).
        const int out_fd = ::open("screenplay.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out_fd >= 0) {
            ::dup2(out_fd, 1);
            ::dup2(out_fd, 2);
        }
        ::execl(screenplay.c_str(), screenplay.c_str(), program.c_str(), script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ChildRun r;
    if (pid < 0) return r;
    const std::string watched = dir + "/" + watch;
    Clock::time_point seen{};
    bool is_seen = false;
    int wstatus = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
        const auto now = Clock::now();
        if (done == pid) {
            if (is_seen) r.watched_us = std::chrono::duration_cast<std::chrono::microseconds>(now - seen).count();
            break;
        }
        struct stat st {};
        if (!is_seen && ::stat(watched.c_str(), &st) == 0) {
            is_seen = true;
            seen = now;
        }
        if (is_seen && kill_after_us >= 0 &&
            std::chrono::duration_cast<std::chrono::microseconds>(now - seen).count() >= kill_after_us) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            r.killed = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
            r.watched_us = kill_after_us;
            break;
        }
        if (!is_seen) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

}  // namespace kv::test
