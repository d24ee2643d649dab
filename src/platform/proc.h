// Child processes: started from an argument vector (never a shell), each in
// its own process group and tied to the program's life (it gets SIGKILL when
// the program dies), with only the three standard streams open and both
// outputs read concurrently. A start costs the same at any size of the
// program: nothing of its memory is copied (the child runs in it until its
// exec, as with vfork). Two forms: run()
// for a short child waited for with a time limit and an output cap, Child for
// a long-lived one (the own rigctld, a bridge, the companion). Besides them:
// a start that outlives the program, and a wait on any process id. Any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace proc {

/// How a child ended.
struct Exit {
    int code = 0;         ///< exit status when it exited normally, else -1
    int signal = 0;       ///< the signal that ended it, 0 when it exited
    bool ok() const { return signal == 0 && code == 0; }
    std::string describe() const;  ///< "codice di uscita 1" / "terminato dal segnale 9"
};

/// What a standard stream of a child is joined to.
enum class Stream { Null, Pipe, Inherit };

struct Options {
    std::filesystem::path cwd;                                  ///< empty: the program's own
    std::vector<std::pair<std::string, std::string>> env_extra; ///< added to (or replacing in) the environment
    Stream in = Stream::Null;
    Stream out = Stream::Pipe;
    Stream err = Stream::Pipe;
    bool die_with_program = true;  ///< SIGKILL to the child when the program ends
};

/// Result of a finished run().
struct RunResult {
    Exit exit;
    bool timed_out = false;   ///< killed at the time limit
    bool truncated = false;   ///< an output passed the cap; the rest was read and dropped
    std::string out;          ///< standard output, UTF-8 repaired, at most the cap
    std::string err;          ///< standard error, UTF-8 repaired, at most the cap
};

struct RunLimits {
    std::chrono::milliseconds timeout{10000};  ///< the child (and its group) is killed at this age
    std::size_t output_cap = 1 << 20;           ///< bytes kept per stream
};

/// Runs argv[0] (a path; no PATH search) with its arguments, feeds `input` to
/// its standard input when opts.in is Pipe, collects both outputs and waits for
/// it, killing it at the time limit. Error (system's text) only when the child
/// cannot be started at all: "file non trovato: {}" style texts come from the
/// system's strerror.
std::expected<RunResult, std::string> run(const std::vector<std::string>& argv,
                                          const RunLimits& limits = {}, const Options& opts = {},
                                          std::string_view input = {});

/// A long-lived child. Move-only; releasing it kills the process group and
/// reaps the child (bounded wait).
class Child {
public:
    /// Starts argv[0] with its arguments. Error: the system's error text when
    /// the program cannot be started (also when exec fails in the child).
    static std::expected<Child, std::string> spawn(const std::vector<std::string>& argv,
                                                   const Options& opts = {});

    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    int pid() const { return pid_; }

    /// Writes all of `data` to the child's standard input (Pipe only); false
    /// when the pipe is closed or broken. Never raises SIGPIPE.
    bool write_input(std::string_view data);
    /// Closes the child's standard input (it sees end of file).
    void close_input();

    /// Reads one line from the child's standard output (Pipe only), without
    /// the line end ("\n" or "\r\n"), UTF-8 repaired unless `utf8` is Keep
    /// (the bytes as written: a file name must name that very file). Waits at
    /// most `timeout`.
    /// A last line without line end counts as a line.
    /// Nothing on time-out; an error "fine dell'output" at end of output, or
    /// "riga troppo lunga" when this line (without its line end) is longer
    /// than `cap` bytes. The lines after it are never cut or dropped: what
    /// the child wrote beyond the current line stays buffered for the next
    /// calls (the buffer holds at most `cap` + 1 bytes plus one 64 KiB read).
    enum class Utf8 { Repair, Keep };
    std::expected<std::optional<std::string>, std::string> read_line(
        std::chrono::milliseconds timeout, std::size_t cap = 64 * 1024, Utf8 utf8 = Utf8::Repair);

    /// Everything the child wrote to standard error so far (Pipe only), at
    /// most 64 KiB, UTF-8 repaired; never waits.
    std::string take_error_output();

    /// Its exit, when it has ended; never waits.
    std::optional<Exit> try_wait();
    /// Waits at most `timeout` for it to end, woken by its end (a pidfd)
    /// rather than by looking at intervals.
    std::optional<Exit> wait_for(std::chrono::milliseconds timeout);
    /// SIGKILL to its process group, then reaps it (bounded wait).
    void kill();

private:
    friend std::expected<RunResult, std::string> run(const std::vector<std::string>&, const RunLimits&,
                                                     const Options&, std::string_view);
    Child() = default;
    /// spawn(), started on the calling thread when `here` (else on the one
    /// that lives as long as the program).
    static std::expected<Child, std::string> start(const std::vector<std::string>& argv, const Options& opts,
                                                   bool here);
    void release();
    int pid_ = -1;
    int in_fd_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_buf_, err_buf_;
    std::optional<Exit> exit_;
};

/// Starts argv[0] (a path; no PATH search) as a program that outlives this
/// one: no kill at the program's end, its own session, and not a child of
/// this process (a middle process starts it and ends at once, so nothing is
/// left to reap here). opts.die_with_program is ignored; a Pipe stream counts
/// as Null. Returns its process id; error: the system's error text when it
/// cannot be started (also when exec fails).
std::expected<int, std::string> spawn_detached(const std::vector<std::string>& argv,
                                               const Options& opts = {});

/// Waits at most `timeout` for the process `pid` (any process, not only a
/// child) to end, without reaping it. True when it has ended or no process
/// has that id (ids 0 and below included); false at the time limit. Error:
/// the system's error text when the process cannot be watched.
std::expected<bool, std::string> wait_pid(int pid, std::chrono::milliseconds timeout);

}  // namespace proc
