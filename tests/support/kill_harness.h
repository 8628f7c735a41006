#pragma once
// What the tests that kill a program in the middle of a save share: a large
// database made directly through the world, snapshots of a database's
// files, and running the scripted runner as a child process that is killed
// at a chosen moment of its save.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// What a program run by the scripted runner is and what marks its save:
// the save begins when `start` (a path in the run's directory) appears and
// has ended once `end` (a path there too) is removed. `dirs` are the
// directories (in the run's directory, "" for itself) where the save makes
// its files.
struct SaveRun {
    std::string screenplay;
    std::string program;
    std::string script;
    std::string start;
    std::string end;
    std::vector<std::string> dirs;
};

// One run of the program. The moments are what the directory's change
// events said (they are queued by the kernel, so none is missed however
// late this process gets to read them).
struct ChildRun {
    bool started = false;    // `start` appeared
    bool ended = false;      // `end` was removed: the save ran to its end
    bool killed = false;     // the child died of the SIGKILL
    long window_us = -1;     // from `start` to `end`, when both were seen
    int status = -1;         // the exit status when it ended by itself
};

inline bool is_save_temporary(std::string_view n) {
    return n.ends_with(".new") || n.ends_with(".old") || n.ends_with(".cmt");
}

// Runs `screenplay PROGRAM SCRIPT` in `dir` as a child process, its output
// going to dir/screenplay.out. With a delay of 0 or more, kills the child
// with SIGKILL that long after `start` appeared (if the child is still
// running then). Whether the save had ended when it was killed is taken
// from the change events, never from the clock.
inline ChildRun run_screenplay(const SaveRun& s, const std::string& dir, long kill_after_us) {
    using Clock = std::chrono::steady_clock;
    auto split = [](const std::string& path) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos) return std::pair<std::string, std::string>{"", path};
        return std::pair<std::string, std::string>{path.substr(0, slash), path.substr(slash + 1)};
    };
    const auto [start_dir, start_name] = split(s.start);
    const auto [end_dir, end_name] = split(s.end);
    ChildRun r;
    // The watches are in place before the child starts.
    const int in = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (in < 0) return r;
    std::map<int, std::string> watch_dir;
    for (const std::string& d : s.dirs) {
        const std::string path = d.empty() ? dir : dir + "/" + d;
        const int wd = ::inotify_add_watch(in, path.c_str(), IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE);
        if (wd >= 0) watch_dir[wd] = d;
    }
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
        ::execl(s.screenplay.c_str(), s.screenplay.c_str(), s.program.c_str(), s.script.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        ::close(in);
        return r;
    }
    Clock::time_point started_at{};
    // Reads every queued event; the time of an event is when it is read.
    auto drain = [&] {
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n <= 0) return;
            const auto now = Clock::now();
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len == 0 || !watch_dir.count(e->wd)) continue;
                const std::string name(e->name);
                const std::string& d = watch_dir[e->wd];
                if (!r.started && d == start_dir && name == start_name && (e->mask & (IN_CREATE | IN_MOVED_TO))) {
                    r.started = true;
                    started_at = now;
                }
                if (r.started && !r.ended && d == end_dir && name == end_name &&
                    (e->mask & (IN_DELETE | IN_MOVED_FROM))) {
                    r.ended = true;
                    r.window_us = std::chrono::duration_cast<std::chrono::microseconds>(now - started_at).count();
                }
            }
        }
    };
    int wstatus = 0;
    for (;;) {
        drain();
        if (::waitpid(pid, &wstatus, WNOHANG) == pid) {
            drain();
            break;
        }
        long wait_us = 1000;
        if (r.started && kill_after_us >= 0) {
            const long since =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_at).count();
            if (since >= kill_after_us) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &wstatus, 0);
                r.killed = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
                // What the child did before it died is all queued now.
                drain();
                break;
            }
            wait_us = std::min(wait_us, kill_after_us - since);
        }
        pollfd p{in, POLLIN, 0};
        const timespec ts{0, wait_us * 1000};
        (void)::ppoll(&p, 1, &ts, nullptr);
    }
    ::close(in);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

// Kills the program at `moments` moments spread evenly from the start of
// its save to `past` times the save's length (the length last observed, in
// the same conditions as the kills: every run that saves to its end
// measures it again). A moment before the end whose kill came after the
// save had ended (the machine slowed this process more than the child) or
// whose run never reached the save is run again, up to a few times. Every
// run, counted or not, is checked by `check(delay_us)` after `fresh()`
// made its directory.
struct KillCount {
    int inside = 0;  // moments killed inside the save
    int runs = 0;    // runs made, the runs again included
};

template <class Fresh, class Check>
KillCount kill_across_save(const SaveRun& s, const std::string& dir, long save_us, int moments, double past, Fresh fresh,
                     Check check) {
    constexpr int kAttempts = 5;
    KillCount n;
    for (int i = 0; i < moments; ++i) {
        const double at = past * i / (moments - 1);
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            fresh();
            const long delay = static_cast<long>(static_cast<double>(save_us) * at);
            const ChildRun r = run_screenplay(s, dir, delay);
            ++n.runs;
            check(delay);
            if (r.ended && r.window_us > 0) save_us = r.window_us;
            if (r.killed && r.started && !r.ended) {
                ++n.inside;
                break;
            }
            if (r.started && at >= 1.0) break;
        }
    }
    return n;
}

}  // namespace kv::test
