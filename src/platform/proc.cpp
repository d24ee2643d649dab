#include "platform/proc.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text.h"

extern char** environ;

namespace proc {

namespace {

using Clock = std::chrono::steady_clock;

// Bounded so that the deadline cannot overflow the clock.
Clock::time_point deadline_after(std::chrono::milliseconds timeout) {
    return Clock::now() + std::clamp<std::chrono::milliseconds>(timeout, {}, std::chrono::hours(24 * 365));
}

// glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.
int open_pidfd(int pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

enum class Wait { Ended, TimeLimit, Failed };

// Waits until the process behind `pidfd` has ended or the deadline has
// passed (Failed: poll itself failed, errno says why). Without a descriptor
// (a kernel before 5.3) it sleeps one short step and answers Ended, so that
// callers that look at the process after every answer still see its end soon.
Wait wait_ended(int pidfd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return Wait::TimeLimit;
        if (pidfd < 0) {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
            return Wait::Ended;
        }
        pollfd pfd{pidfd, POLLIN, 0};
        const int r = ::poll(&pfd, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
        if (r < 0 && errno == EINTR) continue;
        if (r > 0) return Wait::Ended;
        if (r < 0) return Wait::Failed;
    }
}

std::string sys_error(int err) { return std::strerror(err); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Pipe {
    int r = -1, w = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        r = fds[0];
        w = fds[1];
        return true;
    }
    void close() {
        close_fd(r);
        close_fd(w);
    }
};

struct Spawned {
    int pid = -1;
    int in = -1, out = -1, err = -1;
};

// Everything the child needs, prepared before the start: the child runs in
// the program's memory until its exec, so it only reads this and makes
// system calls (no allocation, no lock).
struct Plan {
    std::vector<std::string> args;
    std::vector<std::string> envs;
    std::vector<char*> argv, envp;
    std::string cwd;
    Stream in, out, err;
    bool die_with_program;
};

Plan make_plan(const std::vector<std::string>& argv, const Options& opts) {
    Plan p;
    p.args = argv;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        bool replaced = false;
        for (const auto& [k, v] : opts.env_extra)
            if (kv.size() > k.size() && kv.substr(0, k.size()) == k && kv[k.size()] == '=') replaced = true;
        if (!replaced) p.envs.emplace_back(kv);
    }
    for (const auto& [k, v] : opts.env_extra) p.envs.push_back(k + "=" + v);
    for (auto& a : p.args) p.argv.push_back(a.data());
    p.argv.push_back(nullptr);
    for (auto& e : p.envs) p.envp.push_back(e.data());
    p.envp.push_back(nullptr);
    p.cwd = opts.cwd.string();
    p.in = opts.in;
    p.out = opts.out;
    p.err = opts.err;
    p.die_with_program = opts.die_with_program;
    return p;
}

// What one start hands to the new process, as plain pointers into its Plan,
// and what it hands back: the error of a failed step, written into this
// shared record before the child ends (the starting thread reads it once the
// child has exec'd or ended).
struct Start {
    explicit Start(const Plan& p)
        : argv(p.argv.data()), envp(p.envp.data()), cwd(p.cwd.empty() ? nullptr : p.cwd.c_str()),
          how{p.in, p.out, p.err}, die_with_program(p.die_with_program) {}
    char* const* argv;
    char* const* envp;
    const char* cwd;                  // nullptr: the program's own
    Stream how[3];                    // standard input, output, error
    bool die_with_program;
    int ends[3] = {-1, -1, -1};       // the child's ends of its pipes, or -1
    pid_t parent = 0;                 // checked after the death signal is set
    void* grandchild_stack = nullptr; // a detached start's middle process starts the program on it
    pid_t grandchild = -1;            // the program that middle process started
    int error = 0;
};

// The new process until its exec. It shares the program's memory (and the
// starting thread waits meanwhile), so it only reads its Start record and
// makes system calls: nothing here allocates, takes a lock or is
// instrumented; errno is the starting thread's, which is suspended.
// The program's signal handlers must never run here: every signal is
// blocked on entry, caught ones go back to their default before any is let
// through, and the program to come starts with none blocked.
#define KOV_CHILD_SIDE __attribute__((no_sanitize("address", "undefined")))

[[noreturn]] KOV_CHILD_SIDE void child_fail(Start& s, int e) {
    s.error = e;
    ::_exit(127);
}

// Joins standard stream `target` to the pipe end or the null device (opened
// once, into `null_fd`); Inherit leaves it as it is.
KOV_CHILD_SIDE void child_wire(Start& s, Stream how, int pipe_end, int target, int& null_fd) {
    if (how == Stream::Inherit) return;
    int fd = pipe_end;
    if (how == Stream::Null) {
        if (null_fd < 0) null_fd = ::open("/dev/null", O_RDWR);
        fd = null_fd;
    }
    if (fd < 0 || ::dup2(fd, target) < 0) child_fail(s, errno);
}

KOV_CHILD_SIDE int child_main(void* arg) {
    Start& s = *static_cast<Start*>(arg);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old{};
        if (::sigaction(sig, nullptr, &old) != 0) continue;
        const bool restore = sig == SIGPIPE || sig == SIGINT || sig == SIGTERM || sig == SIGCHLD;
        if (restore || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN)) ::sigaction(sig, &dfl, nullptr);
    }
    ::setpgid(0, 0);
    if (s.die_with_program) {
        // Fires when the starting thread ends, which lives as long as the program.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_fail(s, errno);
        if (::getppid() != s.parent) ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int null_fd = -1;
    for (int target = 0; target < 3; ++target) child_wire(s, s.how[target], s.ends[target], target, null_fd);
    // Our own descriptors are close-on-exec; this also closes what libraries
    // opened without it. A kernel without close_range leaves them to that.
    ::close_range(3, ~0U, 0);
    if (s.cwd != nullptr && ::chdir(s.cwd) != 0) child_fail(s, errno);
    ::execve(s.argv[0], s.argv, s.envp);
    child_fail(s, errno);
}

constexpr std::size_t kStackBytes = 64 * 1024;  // the child's frames: a few system call wrappers
constexpr int kCloneFlags = CLONE_VM | CLONE_VFORK | SIGCHLD;

void* stack_top(void* base) { return static_cast<char*>(base) + kStackBytes; }

// The middle process of a detached start: a new session, the program started
// from it (its error, if any, comes back in the shared record), then gone,
// so that the program is nobody's child here and init reaps it.
KOV_CHILD_SIDE int middle_main(void* arg) {
    Start& s = *static_cast<Start*>(arg);
    ::setsid();
    s.grandchild = ::clone(child_main, stack_top(s.grandchild_stack), kCloneFlags, &s);
    if (s.grandchild < 0) s.error = errno;
    ::_exit(0);
}

// Starts a process without copying the program's page tables: it shares the
// program's memory and the starting thread is suspended until it has exec'd
// (or ended), as vfork does, on a stack of its own (`stacks`, kStackBytes).
// The starting thread blocks every signal meanwhile.
std::expected<Spawned, std::string> spawn_now(const Plan& p, void* stacks) {
    if (stacks == nullptr) return std::unexpected(sys_error(ENOMEM));
    Pipe in, out, err;
    if ((p.in == Stream::Pipe && !in.open()) || (p.out == Stream::Pipe && !out.open()) ||
        (p.err == Stream::Pipe && !err.open())) {
        int e = errno;
        in.close(), out.close(), err.close();
        return std::unexpected(sys_error(e));
    }
    Start s(p);
    s.ends[0] = in.r;
    s.ends[1] = out.w;
    s.ends[2] = err.w;
    s.parent = ::getpid();
    pid_t pid = ::clone(child_main, stack_top(stacks), kCloneFlags, &s);
    int e = pid < 0 ? errno : s.error;
    close_fd(in.r);
    close_fd(out.w);
    close_fd(err.w);
    if (pid > 0) ::setpgid(pid, pid);
    if (pid > 0 && e != 0) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pid < 0 || e != 0) {
        in.close(), out.close(), err.close();
        return std::unexpected(sys_error(e));
    }
    return Spawned{pid, in.w, out.r, err.r};
}

// The detached start (see spawn_detached) on two stacks side by side, the
// middle process's and the program's: the program's id.
std::expected<int, std::string> spawn_detached_now(const Plan& p, void* stacks) {
    if (stacks == nullptr) return std::unexpected(sys_error(ENOMEM));
    Start s(p);
    s.grandchild_stack = static_cast<char*>(stacks) + kStackBytes;
    pid_t middle = ::clone(middle_main, stack_top(stacks), kCloneFlags, &s);
    if (middle < 0) return std::unexpected(sys_error(errno));
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    if (s.grandchild < 0 || s.error != 0) return std::unexpected(sys_error(s.error != 0 ? s.error : ECHILD));
    return s.grandchild;
}

// Children that die with the program and may outlive the thread asking for
// them are started from one thread that lives as long as the program, so
// that PR_SET_PDEATHSIG (which follows the starting thread, not the process)
// fires only when the program itself ends. The thread blocks every signal
// (a child sharing the program's memory must not run a handler before its
// exec) and keeps the stack the children start on.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* s = new Spawner();  // never destroyed: its thread runs until the program ends
        return *s;
    }

    /// Runs `start(stacks)` on the thread and returns its result.
    template <class F>
    auto run(F start) -> std::invoke_result_t<F&, void*> {
        using Result = std::invoke_result_t<F&, void*>;
        std::optional<Result> result;
        std::mutex m;
        std::condition_variable cv;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back([&] {
                Result r = start(stacks_);
                std::lock_guard l(m);
                result = std::move(r);
                cv.notify_one();
            });
        }
        ready_.notify_one();
        std::unique_lock l(m);
        cv.wait(l, [&] { return result.has_value(); });
        return std::move(*result);
    }

private:
    Spawner() {
        // Never unmapped, like the thread.
        void* m = ::mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        stacks_ = m == MAP_FAILED ? nullptr : m;
        std::thread([this] { loop(); }).detach();
    }
    void loop() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, nullptr);
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    void* stacks_ = nullptr;
};

// Runs `start(stacks)` on the calling thread, the child's stacks in its own
// frame and every signal blocked meanwhile (as on the Spawner's thread). For
// a child that cannot outlive the call (run() reaps it before returning) or
// gets no death signal: it spares the two thread switches of the Spawner,
// the larger part of a start's time on a busy machine.
template <class F>
auto on_this_thread(F start) -> std::invoke_result_t<F&, void*> {
    alignas(64) std::array<std::byte, 2 * kStackBytes> stacks;
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    auto r = start(stacks.data());
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return r;
}

std::optional<Exit> decode_status(int status) {
    Exit e;
    if (WIFEXITED(status)) {
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.code = -1;
        e.signal = WTERMSIG(status);
    } else {
        return std::nullopt;
    }
    return e;
}

std::optional<Exit> reap(int pid, bool block) {
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid) return decode_status(status);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return Exit{-1, 0};  // already reaped elsewhere
        return std::nullopt;
    }
}

// Reads what is there from fd into buf (keeping at most cap bytes, the rest
// dropped and `truncated` set); false at end of file or error.
bool drain_into(int fd, std::string& buf, std::size_t cap, bool& truncated) {
    std::array<char, 65536> chunk;
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    std::size_t room = buf.size() < cap ? cap - buf.size() : 0;
    std::size_t keep = std::min<std::size_t>(room, static_cast<std::size_t>(n));
    buf.append(chunk.data(), keep);
    if (keep < static_cast<std::size_t>(n)) truncated = true;
    return true;
}

// A write to a pipe whose reader is gone gives EPIPE; SIGPIPE is blocked for
// this thread meanwhile (and a pending one consumed) so the program is never
// killed by it.
ssize_t write_no_sigpipe(int fd, std::string_view data) {
    sigset_t pipe_set, old;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
    ssize_t n = ::write(fd, data.data(), data.size());
    int e = errno;
    if (n < 0 && e == EPIPE) {
        timespec zero{};
        while (::sigtimedwait(&pipe_set, nullptr, &zero) > 0) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = e;
    return n;
}

}  // namespace

std::string Exit::describe() const {
    if (signal != 0) return "terminato dal segnale " + std::to_string(signal);
    return "codice di uscita " + std::to_string(code);
}

std::expected<Child, std::string> Child::spawn(const std::vector<std::string>& argv, const Options& opts) {
    // A child that dies with the program may outlive the thread asking for it.
    return start(argv, opts, !opts.die_with_program);
}

std::expected<Child, std::string> Child::start(const std::vector<std::string>& argv, const Options& opts, bool here) {
    if (argv.empty() || argv[0].empty()) return std::unexpected(sys_error(ENOENT));
    const Plan plan = make_plan(argv, opts);
    auto now = [&plan](void* stacks) { return spawn_now(plan, stacks); };
    auto s = here ? on_this_thread(now) : Spawner::instance().run(now);
    if (!s) return std::unexpected(s.error());
    Child c;
    c.pid_ = s->pid;
    c.in_fd_ = s->in;
    c.out_fd_ = s->out;
    c.err_fd_ = s->err;
    for (int fd : {c.out_fd_, c.err_fd_})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return c;
}

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
    if (this != &o) {
        release();
        pid_ = std::exchange(o.pid_, -1);
        in_fd_ = std::exchange(o.in_fd_, -1);
        out_fd_ = std::exchange(o.out_fd_, -1);
        err_fd_ = std::exchange(o.err_fd_, -1);
        out_buf_ = std::move(o.out_buf_);
        err_buf_ = std::move(o.err_buf_);
        exit_ = std::exchange(o.exit_, std::nullopt);
    }
    return *this;
}

Child::~Child() { release(); }

void Child::release() {
    if (pid_ > 0) kill();
    close_fd(in_fd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    pid_ = -1;
}

bool Child::write_input(std::string_view data) {
    if (in_fd_ < 0) return false;
    while (!data.empty()) {
        ssize_t n = write_no_sigpipe(in_fd_, data);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void Child::close_input() { close_fd(in_fd_); }

std::expected<std::optional<std::string>, std::string> Child::read_line(std::chrono::milliseconds timeout,
                                                                       std::size_t cap, Utf8 utf8) {
    auto finish = [utf8](std::string line) {
        return std::optional<std::string>(utf8 == Utf8::Keep ? std::move(line) : text::repair_utf8(line));
    };
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // The buffer may hold several lines; the cap applies to the first
        // one alone. It is read into only while it holds no line end and at
        // most cap + 1 bytes (a line of cap bytes and its "\r"), so it never
        // grows past that plus one read.
        auto nl = out_buf_.find('\n');
        if (nl != std::string::npos) {
            std::size_t len = nl > 0 && out_buf_[nl - 1] == '\r' ? nl - 1 : nl;
            if (len > cap) return std::unexpected(std::string("riga troppo lunga"));
            std::string line = out_buf_.substr(0, len);
            out_buf_.erase(0, nl + 1);
            return finish(std::move(line));
        }
        if (out_buf_.size() > cap && !(out_buf_.size() - cap == 1 && out_buf_.back() == '\r'))
            return std::unexpected(std::string("riga troppo lunga"));
        if (out_fd_ < 0) {
            // A last line without its line end is still a line.
            if (out_buf_.empty()) return std::unexpected(std::string("fine dell'output"));
            std::string line = std::move(out_buf_);
            out_buf_.clear();
            if (line.back() == '\r') line.pop_back();
            return finish(std::move(line));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() < 0) return std::optional<std::string>();
        pollfd pfd{out_fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return std::optional<std::string>();
        bool truncated = false;  // never set: nothing is capped here
        if (!drain_into(out_fd_, out_buf_, std::string::npos, truncated)) close_fd(out_fd_);
    }
}

std::string Child::take_error_output() {
    bool truncated = false;
    while (err_fd_ >= 0) {
        pollfd pfd{err_fd_, POLLIN, 0};
        if (::poll(&pfd, 1, 0) <= 0) break;
        if (!drain_into(err_fd_, err_buf_, 64 * 1024, truncated)) close_fd(err_fd_);
    }
    std::string out = text::repair_utf8(err_buf_);
    err_buf_.clear();
    return out;
}

std::optional<Exit> Child::try_wait() {
    if (exit_) return exit_;
    if (pid_ <= 0) return std::nullopt;
    exit_ = reap(pid_, false);
    return exit_;
}

std::optional<Exit> Child::wait_for(std::chrono::milliseconds timeout) {
    if (auto e = try_wait()) return e;
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = deadline_after(timeout);
    // The child is not reaped yet, so its id cannot name another process.
    int fd = open_pidfd(pid_);
    std::optional<Exit> e;
    while (!(e = try_wait())) {
        const Wait w = wait_ended(fd, deadline);
        if (w == Wait::TimeLimit) break;
        if (w == Wait::Failed) close_fd(fd);  // short steps until the limit
    }
    close_fd(fd);
    return e;
}

void Child::kill() {
    if (pid_ <= 0 || exit_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    wait_for(std::chrono::milliseconds(2000));
}

std::expected<RunResult, std::string> run(const std::vector<std::string>& argv, const RunLimits& limits,
                                          const Options& opts_in, std::string_view input) {
    Options opts = opts_in;
    if (!input.empty()) opts.in = Stream::Pipe;
    // The child is reaped before this returns, so its death signal may
    // follow the calling thread.
    auto child = Child::start(argv, opts, true);
    if (!child) return std::unexpected(child.error());
    RunResult res;
    auto deadline = Clock::now() + limits.timeout;

    if (child->in_fd_ >= 0) {
        ::fcntl(child->in_fd_, F_SETFL, ::fcntl(child->in_fd_, F_GETFL) | O_NONBLOCK);
    }
    std::string_view pending = input;
    if (pending.empty()) child->close_input();

    while (child->out_fd_ >= 0 || child->err_fd_ >= 0 || child->in_fd_ >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            res.timed_out = true;
            break;
        }
        std::array<pollfd, 3> pfds{};
        int n = 0;
        if (child->out_fd_ >= 0) pfds[n++] = {child->out_fd_, POLLIN, 0};
        if (child->err_fd_ >= 0) pfds[n++] = {child->err_fd_, POLLIN, 0};
        if (child->in_fd_ >= 0) pfds[n++] = {child->in_fd_, POLLOUT, 0};
        int r = ::poll(pfds.data(), static_cast<nfds_t>(n), static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        for (int i = 0; i < n; ++i) {
            if (!pfds[i].revents) continue;
            int fd = pfds[i].fd;
            if (fd == child->in_fd_) {
                ssize_t w = write_no_sigpipe(fd, pending.substr(0, 65536));
                if (w < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (w < 0) {
                    child->close_input();
                    continue;
                }
                pending.remove_prefix(static_cast<std::size_t>(w));
                if (pending.empty()) child->close_input();
            } else if (fd == child->out_fd_) {
                if (!drain_into(fd, res.out, limits.output_cap, res.truncated)) close_fd(child->out_fd_);
            } else if (fd == child->err_fd_) {
                if (!drain_into(fd, res.err, limits.output_cap, res.truncated)) close_fd(child->err_fd_);
            }
        }
    }
    if (!res.timed_out) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto e = child->wait_for(std::max(left, std::chrono::milliseconds(0)));
        if (e) res.exit = *e;
        else res.timed_out = true;
    }
    if (res.timed_out) {
        child->kill();
        if (child->exit_) res.exit = *child->exit_;
    }
    res.out = text::repair_utf8(res.out);
    res.err = text::repair_utf8(res.err);
    return res;
}

std::expected<int, std::string> spawn_detached(const std::vector<std::string>& argv, const Options& opts) {
    if (argv.empty() || argv[0].empty()) return std::unexpected(sys_error(ENOENT));
    Plan p = make_plan(argv, opts);
    p.die_with_program = false;
    for (Stream* s : {&p.in, &p.out, &p.err})
        if (*s == Stream::Pipe) *s = Stream::Null;
    return on_this_thread([&p](void* stacks) { return spawn_detached_now(p, stacks); });
}

std::expected<bool, std::string> wait_pid(int pid, std::chrono::milliseconds timeout) {
    if (pid <= 0) return true;
    int fd = open_pidfd(pid);
    if (fd < 0) {
        if (errno == ESRCH) return true;
        return std::unexpected(sys_error(errno));
    }
    const Wait w = wait_ended(fd, deadline_after(timeout));
    const int e = errno;
    ::close(fd);
    if (w == Wait::Failed) return std::unexpected(sys_error(e));
    return w == Wait::Ended;
}

}  // namespace proc
