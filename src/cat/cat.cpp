#include "cat/cat.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "cat/hamlib.h"
#include "cat/rigctld.h"
#include "platform/proc.h"
#include "platform/queue.h"

namespace cat {

struct Cat::Shared {
    platform::Queue<CatCmd> queue;
    mutable std::mutex status_mutex;
    CatStatus status;
    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;
};

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kIdle{40};

class Worker {
public:
    Worker(CatConfig cfg, WorkerOptions opts, std::shared_ptr<Cat::Shared> sh)
        : cfg_(std::move(cfg)), opts_(std::move(opts)), sh_(std::move(sh)) {
        const bool rigctld = cfg_.backend == Backend::Hamlib || cfg_.backend == Backend::HamlibNet;
        retry_ = opts_.retry.value_or(rigctld ? milliseconds(800) : milliseconds(2000));
        limit_ = rigctld ? 12 : 2;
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
    bool start_daemon();
    void wait_stop();
    void shutdown();
    void handle(const CatCmd& cmd);
    void connect_step();
    void poll_step();
    void restore_ptt();
    Connection open_link();
    void link_lost();
    void show_result(std::int32_t code);

    CatConfig cfg_;
    WorkerOptions opts_;
    std::shared_ptr<Cat::Shared> sh_;
    std::unique_ptr<Rig> link_;
    std::optional<proc::Child> daemon_;
    std::uint32_t failures_ = 0;
    std::uint32_t limit_ = 12;
    milliseconds retry_{800};
    milliseconds poll_{700};
    Clock::time_point last_attempt_;
    Clock::time_point last_poll_;
    // The latest PTT state asked for, kept across link losses, and whether a
    // PTT command could not reach the rig since the last connection.
    std::optional<bool> wanted_ptt_;
    bool ptt_unsent_ = false;
};

void Worker::loop() {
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
        next = sh_->queue.pop_for(kIdle);
    }
    shutdown();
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

void Worker::shutdown() {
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
    const auto* ptt = std::get_if<CatCmd::Ptt>(&cmd.v);
    if (ptt) wanted_ptt_ = ptt->on;
    if (!link_) {
        // Other commands are stale by the next connection; PTT is not.
        if (ptt) ptt_unsent_ = true;
        return;
    }
    auto r = link_->command(cmd);
    if (!r) {
        if (ptt) ptt_unsent_ = true;
        link_lost();
        return;
    }
    if (*r == kAccepted) {
        if (ptt) update([&](CatStatus& s) { s.ptt = ptt->on; });
        last_poll_ = Clock::now() - std::chrono::seconds(100);
    } else {
        show_result(*r);
    }
}

Connection Worker::open_link() {
    switch (cfg_.backend) {
        case Backend::Hamlib:
        case Backend::HamlibNet:
            return rigctld::connect(cfg_, opts_.read_timeout.value_or(std::chrono::seconds(3)));
        case Backend::Hrd: return hrd::connect(cfg_);
        case Backend::DxLab: return dxlab::connect(cfg_);
        case Backend::Flrig: return flrig::connect(cfg_);
        case Backend::OmniRig1:
        case Backend::OmniRig2:
            return omnirig::connect(cfg_.backend == Backend::OmniRig1 ? 1 : 2,
                                    opts_.bridge ? *opts_.bridge : omnirig::default_bridge());
    }
    return std::unexpected(std::string("backend sconosciuto"));
}

void Worker::connect_step() {
    auto c = open_link();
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
        restore_ptt();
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

void Worker::restore_ptt() {
    // rigctld keeps PTT keyed when a client drops: after every connection
    // that follows a PTT command the line is released first, then a PTT-on
    // that could not be delivered meanwhile is sent again.
    if (!wanted_ptt_ || !link_) return;
    const bool resend_on = *wanted_ptt_ && ptt_unsent_;
    ptt_unsent_ = false;
    auto off = link_->command(CatCmd{CatCmd::Ptt{false}});
    if (!off) {
        ptt_unsent_ = resend_on;
        link_lost();
        return;
    }
    if (*off == kAccepted) update([](CatStatus& s) { s.ptt = false; });
    if (resend_on) handle(CatCmd{CatCmd::Ptt{true}});
}

void Worker::poll_step() {
    last_poll_ = Clock::now();
    auto f = link_->get_freq();
    auto m = link_->get_mode();
    if (!f || !m) {
        link_lost();
        return;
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
    });
}

void worker_main(CatConfig cfg, WorkerOptions opts, std::shared_ptr<Cat::Shared> sh) {
    try {
        Worker(std::move(cfg), std::move(opts), sh).run();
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

}  // namespace

std::chrono::milliseconds poll_period(std::uint32_t poll) {
    const std::uint32_t s = poll == 0 ? 1 : std::min<std::uint32_t>(poll, 99);
    return milliseconds(static_cast<std::int64_t>(s) * 1000 - 300);
}

std::vector<std::string> daemon_args(const CatConfig& cfg) {
    std::vector<std::string> a{"-m", fmt::format("{}", cfg.model), "-t", fmt::format("{}", cfg.port),
                               "-T", "127.0.0.1"};
    auto conf = [&](std::string v) {
        a.push_back("-C");
        a.push_back(std::move(v));
    };
    if (cfg.model >= 3) {
        a.insert(a.end(), {"-r", cfg.serial, "-s", fmt::format("{}", cfg.baud)});
        if (cfg.data_bits == 7 || cfg.data_bits == 8) conf(fmt::format("data_bits={}", cfg.data_bits));
        if (cfg.stop_bits == 1 || cfg.stop_bits == 2) conf(fmt::format("stop_bits={}", cfg.stop_bits));
        static constexpr const char* kHandshake[] = {"None", "XONXOFF", "Hardware"};
        if (cfg.handshake >= 1 && cfg.handshake <= 3)
            conf(fmt::format("serial_handshake={}", kHandshake[cfg.handshake - 1]));
        if (cfg.dtr == 1 || cfg.dtr == 2) conf(fmt::format("dtr_state={}", cfg.dtr == 1 ? "ON" : "OFF"));
        if (cfg.rts == 1 || cfg.rts == 2) conf(fmt::format("rts_state={}", cfg.rts == 1 ? "ON" : "OFF"));
    }
    if (cfg.ptt_method == PttMethod::Dtr || cfg.ptt_method == PttMethod::Rts) {
        a.push_back("-P");
        a.push_back(cfg.ptt_method == PttMethod::Dtr ? "DTR" : "RTS");
        auto ptt = cfg.ptt_serial();
        if (cfg.model < 3 || ptt != cfg.serial) {
            a.push_back("-p");
            a.push_back(std::move(ptt));
        }
    }
    return a;
}

std::expected<Cat, std::string> Cat::start(CatConfig cfg, WorkerOptions opts) {
    auto sh = std::make_shared<Shared>();
    sh->status.text = "Collegamento in corso…";
    const auto wait = opts.release_wait;
    try {
        std::thread t(worker_main, std::move(cfg), std::move(opts), sh);
        return Cat(std::move(sh), std::move(t), wait);
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("impossibile avviare il controllo radio: {}", e.what()));
    }
}

Cat::Cat(Cat&& o) noexcept = default;

Cat& Cat::operator=(Cat&& o) noexcept {
    if (this != &o) {
        release();
        shared_ = std::move(o.shared_);
        thread_ = std::move(o.thread_);
        release_wait_ = o.release_wait_;
    }
    return *this;
}

Cat::~Cat() { release(); }

void Cat::release() {
    if (!shared_) return;
    auto sh = std::move(shared_);
    sh->queue.push(CatCmd{CatCmd::Stop{}});
    sh->queue.close();
    bool done = false;
    {
        std::unique_lock lock(sh->done_mutex);
        done = sh->done_cv.wait_for(lock, release_wait_, [&] { return sh->done; });
    }
    // A worker stuck past the bound finishes alone; it owns what it uses.
    if (thread_.joinable()) {
        if (done) thread_.join();
        else thread_.detach();
    }
}

void Cat::send(CatCmd cmd) {
    if (shared_) shared_->queue.push(std::move(cmd));
}

CatStatus Cat::snapshot() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->status_mutex);
    return shared_->status;
}

}  // namespace cat
