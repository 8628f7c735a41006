/*
 * Gathers printed characters and pipes them to a spooler process, one process per job. putc
 * appends to the pending text and calls flush at a form feed; flush takes the text out and hands
 * it to send, which starts the command, writes to its standard input and waits for it to exit. The
 * destructor sends whatever is left. Whether a spooler exists is decided once, in the constructor.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/host.h"

extern char** environ;

namespace kv {

namespace {

constexpr std::uint8_t kReady = printer_status::kSelected | printer_status::kNotBusy;
constexpr std::uint8_t kFailed = printer_status::kIoError | printer_status::kSelected;

// Writes all of `text` to `fd`. SIGPIPE is blocked meanwhile (a spooler that
// quits early must not kill the program) and a pending one is discarded.
bool write_all(int fd, const std::string& text) {
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigprocmask(SIG_BLOCK, &pipe_set, &old_set);
    bool ok = true;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        // A pipe may accept only part of the text, so the loop goes on from where the last write
        // stopped.
        done += static_cast<std::size_t>(n);
    }
    if (!ok) {
        const timespec zero{0, 0};
        // A failed write can leave SIGPIPE pending, and restoring the mask would then deliver it.
        // The zero timeout makes the call return at once when nothing is pending.
        while (sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    sigprocmask(SIG_SETMASK, &old_set, nullptr);
    return ok;
}

}  // namespace

bool program_on_path(const std::string& program) {
    if (program.empty()) return false;
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Tries the entries in order: "/usr/bin::/bin" is looked up as "/usr/bin", "." and "/bin".
    for (;;) {
        const std::size_t end = dirs.find(':', start);
        const std::size_t len = (end == std::string::npos ? dirs.size() : end) - start;
        std::string full;
        full.reserve(len + program.size() + 2);
        if (len == 0) full.push_back('.');  // an empty entry means the current directory
        full.append(dirs.data() + start, len);
        full.push_back('/');
        full.append(program);
        if (::access(full.c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

SpoolPrinter::SpoolPrinter(std::vector<std::string> command) : command_(std::move(command)) {
    available_ = !command_.empty() && program_on_path(command_.front());
}

SpoolPrinter::~SpoolPrinter() { flush(); }

std::uint8_t SpoolPrinter::putc(char c) {
    // Nothing is collected without a spooler, so the pending text cannot grow without end.
    if (!available_) return kFailed;
    pending_ += c;
    if (c == '\f') return flush() ? kReady : kFailed;
    return kReady;
}

bool SpoolPrinter::flush() {
    if (pending_.empty()) return true;
    std::string text;
    // Emptied before sending, so a failed job is dropped and not repeated in front of the next
    // one.
    text.swap(pending_);
    if (!available_) return false;
    return send(text);
}

bool SpoolPrinter::send(const std::string& text) {
    int fds[2];
    // Close-on-exec keeps the write end out of the spooler, which would otherwise hold its own
    // input open and never see its end. The copy made by dup2 on standard input does not inherit
    // the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    argv.reserve(command_.size() + 1);
    for (std::string& arg : command_) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return false;
    }
    // The parent's read end is closed by now, so a spooler that quits early makes the write fail
    // instead of blocking on a full pipe.
    const bool written = write_all(fds[1], text);
    ::close(fds[1]);
    int status = 0;
    // Waits only after the write end is closed: the spooler may read until end of input before it
    // exits.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    // A job counts as sent only if all text was written and the spooler exited normally with
    // status 0.
    return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kv
