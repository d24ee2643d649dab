// The rig worker: the own rigctld, connection and retries, the poll, and the
// rig's PTT and settings as the worker keeps them across refusals, link
// losses and keying.
#include "cat/cat.h"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "cat/backends.h"
#include "cat/hamlib.h"
#include "cat/worker.h"
#include "platform/proc.h"

namespace cat {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kIdle{40};
// A PTT command the rig refused goes out again after this time.
constexpr milliseconds kPttRetry{300};
// At Stop, a PTT-off the rig refuses is tried this often more before the link closes.
constexpr int kLastPttTries = 3;

class Worker {
public:
    Worker(CatConfig cfg, WorkerOptions opts, std::shared_ptr<WorkerShared> sh, std::vector<WorkerEnd> after)
        : cfg_(std::move(cfg)), opts_(std::move(opts)), sh_(std::move(sh)), after_(std::move(after)) {
        const BackendRow& row = row_of(cfg_.backend);
        retry_ = opts_.retry.value_or(row.retry);
        limit_ = row.quiet_failures;
        poll_ = opts_.poll.value_or(poll_period(cfg_.poll));
        last_attempt_ = Clock::now() - std::chrono::seconds(10);
        last_poll_ = Clock::now() - std::chrono::seconds(100);
    }

    // Runs the loop; a link still open when something throws is closed
    // first, so an internal error never leaves the transmitter keyed.
    void run() {
        try {
            loop();
        } catch (...) {
            if (link_) link_->close();
            throw;
        }
    }

private:
    template <class F>
    void update(F&& change) {
        CatStatus copy;
        {
            std::lock_guard lock(sh_->status_mutex);
            CatStatus before = sh_->status;
            change(sh_->status);
            if (sh_->status == before) return;
            copy = sh_->status;
        }
        if (opts_.on_status) opts_.on_status(copy);
    }

    void loop();
    bool await_predecessors();
    bool start_daemon();
    void wait_stop();
    void shutdown();
    void handle(const CatCmd& cmd);
    void connect_step();
    void poll_step();
    void link_lost();
    void show_result(std::int32_t code);

    // The rig's PTT and settings as the worker keeps them: keyed while a
    // PTT-on is wished, and from an accepted PTT-on (or a rig reporting it)
    // until a PTT-off is accepted (or the rig reports it unkeyed).
    bool keyed() const { return rig_ptt_ || want_.value_or(false); }
    void take_ptt(const CatCmd::Ptt& p);
    void ptt_step();
    void send_ptt(bool on);
    void settings_step();
    bool send_setting(const CatCmd& cmd);
    void after_connect();
    bool owes_rig() const;

    CatConfig cfg_;
    WorkerOptions opts_;
    std::shared_ptr<WorkerShared> sh_;
    std::vector<WorkerEnd> after_;
    std::unique_ptr<Rig> link_;
    std::optional<proc::Child> daemon_;
    std::uint32_t failures_ = 0;
    std::uint32_t limit_ = 12;
    milliseconds retry_{800};
    milliseconds poll_{700};
    Clock::time_point last_attempt_;
    Clock::time_point last_poll_;

    // The PTT wish, kept across link losses: none until one arrives (VOX
    // keying sends none, and then the rig's PTT is only watched).
    std::optional<bool> want_;
    CatCmd::Ptt wish_{false};       // the latest PTT-on wish: its end and when it was given
    bool want_sent_ = false;        // the rig accepted `want_` and has not reported otherwise
    Clock::time_point next_ptt_{};  // no PTT command before this (after a refusal)
    bool rig_ptt_ = false;          // the rig's PTT as last read, else as last accepted
    // Settings held while the rig is keyed or away, the latest of each;
    // they go out once the rig is unkeyed, in this order.
    std::optional<CatCmd::SetFreq> dial_;
    std::optional<CatCmd::SetMode> mode_;
    std::optional<CatCmd::Split> split_;
};

void Worker::loop() {
    if (!await_predecessors()) return;
    if (cfg_.backend == Backend::Hamlib && !start_daemon()) {
        wait_stop();
        return;
    }
    std::optional<CatCmd> next;
    for (;;) {
        if (!next) next = sh_->queue.try_pop();
        if (next) {
            CatCmd cmd = std::move(*next);
            next.reset();
            if (std::holds_alternative<CatCmd::Stop>(cmd.v)) break;
            handle(cmd);
            continue;  // queued commands run back to back before any poll
        }
        if (sh_->queue.closed()) break;
        if (daemon_) {
            if (auto exit = daemon_->try_wait()) {
                update([&](CatStatus& s) {
                    s.connected = false;
                    s.error = true;
                    s.text = fmt::format(
                        "rigctld si è chiuso (codice {}): controlla modello, porta {} e velocità",
                        exit->code, cfg_.serial);
                });
                link_.reset();
                wait_stop();
                return;
            }
        }
        if (!link_ && Clock::now() - last_attempt_ > retry_) connect_step();
        if (link_ && Clock::now() - last_poll_ > poll_) poll_step();
        ptt_step();
        next = sh_->queue.pop_for(kIdle);
    }
    shutdown();
}

// The workers released before this one finish first: their last PTT-off and
// dial restore reach the rig before anything of this one, and their own
// rigctld has freed the port this one's binds. Commands are taken meanwhile;
// false when Stop came first.
bool Worker::await_predecessors() {
    const auto end = Clock::now() + opts_.release_wait;
    for (const WorkerEnd& e : after_) {
        while (!e.ended() && Clock::now() < end) {
            auto cmd = sh_->queue.pop_for(kIdle);
            if (cmd && std::holds_alternative<CatCmd::Stop>(cmd->v)) return false;
            if (cmd) handle(*cmd);
            else if (sh_->queue.closed()) return false;
            ptt_step();
        }
    }
    after_.clear();
    return true;
}

bool Worker::start_daemon() {
    std::filesystem::path program;
    if (opts_.rigctld) {
        program = *opts_.rigctld;
    } else {
        auto dir = hamlib_dir();
        if (!dir) {
            update([](CatStatus& s) {
                s.error = true;
                s.text = "Hamlib (rigctld) non trovato: reinstalla KOV-QUP";
            });
            return false;
        }
        program = *dir / exe_name("rigctld");
    }
    std::vector<std::string> argv{program.string()};
    for (auto& a : daemon_args(cfg_)) argv.push_back(std::move(a));
    proc::Options o;
    o.cwd = program.parent_path();
    o.in = o.out = o.err = proc::Stream::Null;
    o.die_with_program = true;
    auto child = proc::Child::spawn(argv, o);
    if (!child) {
        update([&](CatStatus& s) {
            s.error = true;
            s.text = fmt::format("Impossibile avviare rigctld: {}", child.error());
        });
        return false;
    }
    tie_to_our_process(*child);
    daemon_ = std::move(*child);
    return true;
}

void Worker::wait_stop() {
    for (;;) {
        auto cmd = sh_->queue.pop();
        if (!cmd || std::holds_alternative<CatCmd::Stop>(cmd->v)) return;
    }
}

// Whether the rig still waits for something this worker was asked for: a PTT
// state it has not accepted, or a held setting.
bool Worker::owes_rig() const { return (want_ && !want_sent_) || dial_ || mode_ || split_; }

void Worker::shutdown() {
    if (want_.value_or(false)) {
        want_ = false;
        want_sent_ = false;
    }
    // Released while the link is down: one more attempt, so that the last
    // PTT-off and the dial restore still reach the rig.
    if (!link_ && owes_rig()) connect_step();
    for (int i = 0; link_ && want_ && !want_sent_ && i < kLastPttTries; ++i) {
        if (i > 0) std::this_thread::sleep_for(kPttRetry);
        send_ptt(false);
    }
    settings_step();
    if (link_) link_->close();
    if (daemon_) daemon_->kill();
    update([](CatStatus& s) {
        s = CatStatus{};
        s.text = "Radio scollegata";
    });
    link_.reset();
    daemon_.reset();
}

void Worker::link_lost() {
    link_.reset();
    update([](CatStatus& s) {
        s.connected = false;
        s.text = "Collegamento perso, riprovo…";
    });
}

void Worker::show_result(std::int32_t code) {
    if (code == kNoPttButton)
        update([](CatStatus& s) { s.text = "HRD: nessun pulsante TX trovato per il PTT"; });
    else
        update([&](CatStatus& s) {
            s.text = fmt::format("La radio ha rifiutato il comando (errore {})", code);
        });
}

void Worker::handle(const CatCmd& cmd) {
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, CatCmd::Ptt>) take_ptt(c);
            else if constexpr (std::is_same_v<T, CatCmd::SetFreq>) dial_ = c;
            else if constexpr (std::is_same_v<T, CatCmd::SetMode>) mode_ = c;
            else if constexpr (std::is_same_v<T, CatCmd::Split>) split_ = c;
        },
        cmd.v);
    settings_step();
}

// A new wish goes to the rig at once, in its place among the commands; the
// same wish again only refreshes its end and age. A PTT-on already past its
// end, or given too long ago (one that waited in the queue behind a slow
// link), is no news: the watchdog judges the newest live one once the queue
// is drained.
void Worker::take_ptt(const CatCmd::Ptt& p) {
    if (p.on) {
        if (!ptt_live(p, Clock::now())) return;
        wish_ = p;
    }
    if (want_ && *want_ == p.on) return;
    want_ = p.on;
    want_sent_ = false;
    next_ptt_ = {};
    if (link_) send_ptt(p.on);
}

// The watchdog, then the wish to the rig when it has not taken it yet.
void Worker::ptt_step() {
    if (!want_) return;
    if (*want_ && !ptt_live(wish_, Clock::now())) {
        want_ = false;
        want_sent_ = false;
        next_ptt_ = {};
    }
    if (!link_ || want_sent_ || Clock::now() < next_ptt_) return;
    send_ptt(*want_);
}

void Worker::send_ptt(bool on) {
    auto r = link_->command(CatCmd{CatCmd::Ptt{on}});
    if (!r) {
        link_lost();
        return;
    }
    if (*r != kAccepted) {
        show_result(*r);
        // A PTT-off refused by a rig this worker never saw keyed leaves
        // nothing to undo (a rig that takes no PTT commands at all).
        if (!on && !rig_ptt_) want_sent_ = true;
        else next_ptt_ = Clock::now() + kPttRetry;
        return;
    }
    want_sent_ = true;
    rig_ptt_ = on;
    update([&](CatStatus& s) { s.ptt = on; });
    last_poll_ = Clock::now() - std::chrono::seconds(100);
    settings_step();
}

// Held settings go out once the rig is unkeyed: a retune, a mode or a split
// change while keyed would put RF on the new frequency while it changes.
void Worker::settings_step() {
    if (!link_ || keyed()) return;
    if (dial_ && send_setting(CatCmd{*dial_})) dial_.reset();
    if (link_ && mode_ && send_setting(CatCmd{*mode_})) mode_.reset();
    if (link_ && split_ && send_setting(CatCmd{*split_})) split_.reset();
}

// False when the link failed on it (the setting is kept for the next link).
bool Worker::send_setting(const CatCmd& cmd) {
    auto r = link_->command(cmd);
    if (!r) {
        link_lost();
        return false;
    }
    if (*r == kAccepted) last_poll_ = Clock::now() - std::chrono::seconds(100);
    else show_result(*r);
    return true;
}

void Worker::connect_step() {
    auto c = row_of(cfg_.backend).connect(cfg_, opts_);
    std::optional<std::uint64_t> dial;
    // A link counts only once the rig answered a first read of the dial: a
    // daemon that accepts connections but never answers is a failure.
    if (c) {
        if (auto f = c->rig->get_freq()) dial = *f;
        else c = std::unexpected(f.error());
    }
    if (c) {
        link_ = std::move(c->rig);
        failures_ = 0;
        update([&](CatStatus& s) {
            s.connected = true;
            s.error = false;
            s.text = fmt::format("Collegato a {}", c->label);
            s.rig = c->label;
            if (dial) s.freq = dial;
        });
        after_connect();
    } else {
        ++failures_;
        if (failures_ > limit_) {
            auto addr = cfg_.address();
            auto where = addr.empty() ? std::string() : fmt::format(" su {}", addr);
            update([&](CatStatus& s) {
                s.connected = false;
                s.error = true;
                s.text = fmt::format("Nessuna risposta da {}{} ({})", short_name(cfg_.backend), where,
                                     c.error());
            });
        }
    }
    last_attempt_ = Clock::now();
}

// rigctld keeps PTT keyed when a client drops: after every connection that
// follows a PTT wish the line is released first; a PTT-on still wished is
// then keyed again, and the held settings follow once the rig is unkeyed.
void Worker::after_connect() {
    want_sent_ = false;
    if (want_) {
        auto off = link_->command(CatCmd{CatCmd::Ptt{false}});
        if (!off) {
            link_lost();
            return;
        }
        if (*off == kAccepted) {
            rig_ptt_ = false;
            want_sent_ = !*want_;
            update([](CatStatus& s) { s.ptt = false; });
        }
    }
    next_ptt_ = {};
    ptt_step();
    settings_step();
}

void Worker::poll_step() {
    last_poll_ = Clock::now();
    auto f = link_->get_freq();
    auto m = link_->get_mode();
    auto p = f && m ? link_->get_ptt() : LinkResult<std::optional<bool>>(std::nullopt);
    if (!f || !m || !p) {
        link_lost();
        return;
    }
    // The rig's own word on its PTT: a rig that is not where it was asked to
    // be (a PTT-off it dropped, a key from elsewhere) gets the wish again at
    // once; one that is there needs nothing more, whatever it answered before.
    if (*p) {
        rig_ptt_ = **p;
        if (want_) {
            want_sent_ = *want_ == **p;
            if (!want_sent_) next_ptt_ = {};
        }
    }
    auto problem = link_->problem();
    update([&](CatStatus& s) {
        if (problem) {
            s.connected = false;
            s.error = true;
            s.text = *problem;
        } else {
            s.connected = true;
            s.error = false;
        }
        if (*f) s.freq = **f;
        if (!m->empty()) s.mode = *m;
        s.ptt = rig_ptt_;
    });
    settings_step();
}

}  // namespace

void worker_main(CatConfig cfg, WorkerOptions opts, std::shared_ptr<WorkerShared> sh,
                 std::vector<WorkerEnd> after) {
    try {
        Worker(std::move(cfg), std::move(opts), sh, std::move(after)).run();
    } catch (const std::exception& e) {
        std::lock_guard lock(sh->status_mutex);
        sh->status.connected = false;
        sh->status.error = true;
        sh->status.text = fmt::format("Errore interno del controllo radio: {}", e.what());
    } catch (...) {
        std::lock_guard lock(sh->status_mutex);
        sh->status.connected = false;
        sh->status.error = true;
        sh->status.text = "Errore interno del controllo radio";
    }
    {
        std::lock_guard lock(sh->done_mutex);
        sh->done = true;
    }
    sh->done_cv.notify_all();
}

}  // namespace cat
