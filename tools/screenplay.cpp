// screenplay: runs karvel or tarnip in the current directory on the
// headless host, fed by a script of keys, clicks and waits, and prints what
// the screen shows where the script asks for it.
//
//   screenplay karvel SCRIPT     (SCRIPT a file, or - for standard input)
//   screenplay tarnip SCRIPT

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "importer/tarnip.h"
#include "platform/headless_host.h"
#include "platform/png.h"
#include "viewer/karvel.h"

namespace {

// Carries the script line, counted from 1, and the reason from load_script up to main, which
// prints them as SCRIPT:LINE: reason and returns 2.
struct ParseError {
    int line;
    std::string what;
};

// Succeeds only when stoi uses up the whole string: "12x" is read as 12 with pos 2, which is not
// the length 3, so it fails. The caller's out may have been changed by then.
bool parse_int(const std::string& s, int& out) {
    if (s.empty()) return false;
    std::size_t pos = 0;
    try {
        out = std::stoi(s, &pos);
    } catch (...) {
        return false;
    }
    return pos == s.size();
}

std::vector<std::string> words(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    std::string t;
    while (in >> t) w.push_back(t);
    return w;
}

// Turns the script into host steps; throws ParseError on the first bad line.
void load_script(std::istream& in, kv::HeadlessHost& host) {
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // A script with CRLF line ends would otherwise give the command "show\r", which matches
        // nothing, and type would send the carriage return too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        // Skipped lines have been counted already, so the number in an error message is the line's
        // place in the file.
        if (start == std::string::npos || line[start] == '#') continue;
        const std::size_t end = line.find_first_of(" \t", start);
        const std::string cmd = line.substr(start, end == std::string::npos ? end : end - start);
        std::string rest;
        if (end != std::string::npos) {
            // "type" keeps the rest of the line exactly, after one blank.
            rest = line.substr(end + 1);
        }
        const std::vector<std::string> args = words(rest);
        // Never returns, so the code after a check may rely on it, such as args[0] after the test
        // of args.size().
        auto bad = [&](const std::string& why) { throw ParseError{n, why}; };
        if (cmd == "key") {
            if (args.size() != 1) bad("key takes one key name");
            if (!host.push_key_name(args[0])) bad("unknown key name '" + args[0] + "'");
        } else if (cmd == "type") {
            // Takes rest and not args, so runs of blanks survive: with two blanks after type, the
            // second one is sent.
            host.push_text(rest);
        } else if (cmd == "numlock") {
            if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) bad("numlock on|off");
            host.push_numlock(args[0] == "on");
        } else if (cmd == "click" || cmd == "cell") {
            int x = 0, y = 0;
            if (args.size() < 2 || args.size() > 3 || !parse_int(args[0], x) || !parse_int(args[1], y))
                bad(cmd + " takes two numbers and an optional 'right'");
            bool right = false;
            if (args.size() == 3) {
                if (args[2] != "right") bad("expected 'right'");
                right = true;
            }
            if (cmd == "cell") {
                // Aims at the middle of an 8 by 8 pixel cell: column 3, row 2 gives x 28, y 20.
                x = 8 * x + 4;
                y = 8 * y + 4;
            }
            host.push_click(x, y, right);
        } else if (cmd == "dclick") {
            int x = 0, y = 0;
            if (args.size() != 2 || !parse_int(args[0], x) || !parse_int(args[1], y))
                bad("dclick takes two numbers");
            host.push_dclick(x, y);
        } else if (cmd == "hold") {
            if (!args.empty()) bad("hold takes nothing");
            host.push_hold();
        } else if (cmd == "wait") {
            int ms = 0;
            if (args.size() != 1 || !parse_int(args[0], ms) || ms < 0) bad("wait takes milliseconds");
            host.push_wait(ms);
        } else if (cmd == "show") {
            if (!args.empty()) bad("show takes nothing");
            // The screen is read when this action runs, not while the script loads. The reference
            // to host stays valid because main keeps the host until it returns.
            host.push_action([&host] {
                std::cout << "--- screen\n" << host.screen_text() << "---\n" << std::flush;
            });
        } else if (cmd == "png") {
            if (args.size() != 1) bad("png takes a file name");
            // Copied into the action, since args is gone once this script line has been handled.
            const std::string file = args[0];
            host.push_action([&host, file] {
                // A picture that cannot be written is only reported; it does not change the exit
                // status.
                if (!host.write_png(file)) std::cerr << "screenplay: cannot write " << file << "\n";
            });
        } else {
            bad("unknown command '" + cmd + "'");
        }
    }
}

}  // namespace

// Returns 2 for wrong arguments, an unreadable script or a bad script line, 1 when the program
// ended with steps left over, and otherwise 0. The program's own status is printed but does not
// become the exit status.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: screenplay karvel|tarnip SCRIPT\n");
        return 2;
    }
    const std::string program = argv[1];
    const std::string script = argv[2];
    if (program != "karvel" && program != "tarnip") {
        std::fprintf(stderr, "screenplay: unknown program '%s'\n", program.c_str());
        return 2;
    }
    kv::HeadlessHost host;
    // The whole script is turned into steps before the program is constructed, so an error in its
    // last line still means that nothing runs.
    try {
        if (script == "-") {
            load_script(std::cin, host);
        } else {
            std::ifstream in(script);
            if (!in) {
                std::fprintf(stderr, "screenplay: cannot read %s\n", script.c_str());
                return 2;
            }
            load_script(in, host);
        }
    } catch (const ParseError& e) {
        std::fprintf(stderr, "screenplay: %s:%d: %s\n", script.c_str(), e.line, e.what.c_str());
        return 2;
    }

    // Stays empty when run reports no status; main then prints no closing line, does not look at
    // the steps left and returns 0.
    std::optional<int> status;
    if (program == "karvel") {
        kv::Karvel k(host);
        status = k.run();
    } else {
        kv::Tarnip t(host);
        status = t.run();
    }
    if (status) {
        // The line goes out before any complaint on standard error, so the
        // two read in order when both go to one place.
        std::cout << "program ended with status " << *status << "\n" << std::flush;
        if (host.steps_left() > 0) {
            const std::size_t left = host.steps_left();
            std::fprintf(stderr, "screenplay: the program ended with %zu script step%s unread\n", left,
                         left == 1 ? "" : "s");
            return 1;
        }
    }
    return 0;
}
