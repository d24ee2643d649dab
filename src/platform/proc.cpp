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
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text.h"

extern char** environ;

namespace proc {

namespace {

using Clock = std::chrono::steady_clock;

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

// Everything the child needs, prepared before fork: after fork only
// async-signal-safe calls are made.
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

[[noreturn]] void child_side(const Plan& p, Pipe& in, Pipe& out, Pipe& err, int report_fd, pid_t parent) {
    auto fail = [&](int e) {
        ssize_t n = ::write(report_fd, &e, sizeof e);
        (void)n;
        ::_exit(127);
    };
    ::setpgid(0, 0);
    if (p.die_with_program) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
        if (::getppid() != parent) ::_exit(127);
    }
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) ::sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    int null_fd = ::open("/dev/null", O_RDWR);
    auto wire = [&](Stream how, Pipe& pipe, bool child_reads, int target) {
        int fd = -1;
        if (how == Stream::Inherit) return;
        if (how == Stream::Null) fd = null_fd;
        else fd = child_reads ? pipe.r : pipe.w;
        if (fd < 0 || ::dup2(fd, target) < 0) fail(errno);
    };
    wire(p.in, in, true, 0);
    wire(p.out, out, false, 1);
    wire(p.err, err, false, 2);
    if (!p.cwd.empty() && ::chdir(p.cwd.c_str()) != 0) fail(errno);
    ::execve(p.argv[0], p.argv.data(), const_cast<char* const*>(p.envp.data()));
    fail(errno);
    ::_exit(127);
}

std::expected<Spawned, std::string> spawn_now(const Plan& p) {
    Pipe in, out, err, report;
    if ((p.in == Stream::Pipe && !in.open()) || (p.out == Stream::Pipe && !out.open()) ||
        (p.err == Stream::Pipe && !err.open()) || !report.open()) {
        int e = errno;
        in.close(), out.close(), err.close(), report.close();
        return std::unexpected(sys_error(e));
    }
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        in.close(), out.close(), err.close(), report.close();
        return std::unexpected(sys_error(e));
    }
    if (pid == 0) child_side(p, in, out, err, report.w, parent);
    ::setpgid(pid, pid);
    close_fd(report.w);
    int child_errno = 0;
    ssize_t n;
    do n = ::read(report.r, &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    close_fd(report.r);
    close_fd(in.r);
    close_fd(out.w);
    close_fd(err.w);
    if (n == static_cast<ssize_t>(sizeof child_errno)) {
        int status;
        ::waitpid(pid, &status, 0);
        in.close(), out.close(), err.close();
        return std::unexpected(sys_error(child_errno));
    }
    return Spawned{pid, in.w, out.r, err.r};
}

// Children are forked from one thread that lives as long as the program, so
// that PR_SET_PDEATHSIG (which follows the forking thread, not the process)
// fires only when the program itself ends.
class Spawner {
public:
    static Spawner& instance() {
        static Spawner* s = new Spawner();  // never destroyed: its thread runs until the program ends
        return *s;
    }

    std::expected<Spawned, std::string> spawn(const Plan& p) {
        std::expected<Spawned, std::string> result = std::unexpected(std::string("avvio non eseguito"));
        bool done = false;
        std::mutex m;
        std::condition_variable cv;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back([&] {
                auto r = spawn_now(p);
                std::lock_guard l(m);
                result = std::move(r);
                done = true;
                cv.notify_one();
            });
        }
        ready_.notify_one();
        std::unique_lock l(m);
        cv.wait(l, [&] { return done; });
        return result;
    }

private:
    Spawner() {
        std::thread([this] { loop(); }).detach();
    }
    void loop() {
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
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
};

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
    if (argv.empty() || argv[0].empty()) return std::unexpected(sys_error(ENOENT));
    auto s = Spawner::instance().spawn(make_plan(argv, opts));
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
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto e = try_wait()) return e;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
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
    auto child = Child::spawn(argv, opts);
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

namespace {

// Reads up to `size` bytes until end of file; the count read.
std::size_t read_all(int fd, void* data, std::size_t size) {
    std::size_t got = 0;
    auto* bytes = static_cast<char*>(data);
    for (;;) {
        char sink[16];
        ssize_t n = got < size ? ::read(fd, bytes + got, size - got) : ::read(fd, sink, sizeof sink);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        if (got < size) got += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::expected<int, std::string> spawn_detached(const std::vector<std::string>& argv, const Options& opts) {
    if (argv.empty() || argv[0].empty()) return std::unexpected(sys_error(ENOENT));
    Plan p = make_plan(argv, opts);
    p.die_with_program = false;
    for (Stream* s : {&p.in, &p.out, &p.err})
        if (*s == Stream::Pipe) *s = Stream::Null;
    // The middle process starts a session, forks the program and ends at
    // once; the program is then nobody's child here and init reaps it.
    Pipe pid_report, exec_report, none_in, none_out, none_err;
    if (!pid_report.open() || !exec_report.open()) {
        int e = errno;
        pid_report.close(), exec_report.close();
        return std::unexpected(sys_error(e));
    }
    pid_t middle = ::fork();
    if (middle < 0) {
        int e = errno;
        pid_report.close(), exec_report.close();
        return std::unexpected(sys_error(e));
    }
    if (middle == 0) {
        ::setsid();
        pid_t pid = ::fork();
        if (pid == 0) child_side(p, none_in, none_out, none_err, exec_report.w, 0);
        int report[2] = {pid, pid < 0 ? errno : 0};
        ssize_t n = ::write(pid_report.w, report, sizeof report);
        (void)n;
        ::_exit(0);
    }
    close_fd(pid_report.w);
    close_fd(exec_report.w);
    int report[2] = {-1, 0};
    std::size_t got = read_all(pid_report.r, report, sizeof report);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int exec_errno = 0;
    std::size_t exec_got = got == sizeof report && report[0] > 0 ? read_all(exec_report.r, &exec_errno, sizeof exec_errno) : 0;
    pid_report.close(), exec_report.close();
    if (got != sizeof report) return std::unexpected(sys_error(ECHILD));
    if (report[0] < 0) return std::unexpected(sys_error(report[1]));
    if (exec_got == sizeof exec_errno) return std::unexpected(sys_error(exec_errno));
    return report[0];
}

std::expected<bool, std::string> wait_pid(int pid, std::chrono::milliseconds timeout) {
    if (pid <= 0) return true;
    // glibc 2.36 declares pidfd_open without C linkage, so the system call is made directly.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        if (errno == ESRCH) return true;
        return std::unexpected(sys_error(errno));
    }
    // Bounded so that the deadline cannot overflow the clock.
    auto deadline = Clock::now() + std::clamp<std::chrono::milliseconds>(timeout, {}, std::chrono::hours(24 * 365));
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd pfd{fd, POLLIN, 0};
        int r = ::poll(&pfd, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30)));
        if (r < 0 && errno == EINTR) continue;
        int e = errno;
        if (r == 0 && left.count() > 0) continue;
        ::close(fd);
        if (r < 0) return std::unexpected(sys_error(e));
        return r > 0;
    }
}

}  // namespace proc
