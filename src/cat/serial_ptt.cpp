#include "cat/serial_ptt.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/text.h"

namespace cat {

namespace {

using Clock = std::chrono::steady_clock;

// A drop the system refused is tried again this often.
constexpr std::chrono::milliseconds kDropRetry{300};

class PortLines final : public PttLines {
public:
    explicit PortLines(serial::Port p) : port_(std::move(p)) {}
    bool set(serial::Line line, bool on) override { return port_.set(line, on); }

private:
    serial::Port port_;
};

}  // namespace

// The line and its keeper thread, which sleeps until the raised line's lapse
// and drops it then. Everything under `mu`; the thread ends with the record.
struct SerialPtt::Keeper {
    std::mutex mu;
    std::condition_variable cv;
    std::unique_ptr<PttLines> lines;
    serial::Line line;
    bool up = false;           // raised, or a drop the system refused
    Clock::time_point lapse;   // when `up`: the moment the keeper drops it
    bool stop = false;
    std::thread thread;

    Keeper(std::unique_ptr<PttLines> l, serial::Line chosen) : lines(std::move(l)), line(chosen) {}

    void watch() {
        std::unique_lock lock(mu);
        while (!stop) {
            if (!up) {
                cv.wait(lock);
            } else if (Clock::now() < lapse) {
                cv.wait_until(lock, lapse);
            } else if (lines->set(line, false)) {
                up = false;
            } else {
                lapse = Clock::now() + kDropRetry;
            }
        }
    }
};

SerialPtt::SerialPtt(std::string port, bool use_rts, std::unique_ptr<PttLines> lines, bool other_high)
    : port_(std::move(port)),
      use_rts_(use_rts),
      keeper_(std::make_unique<Keeper>(std::move(lines), use_rts ? serial::Line::Rts : serial::Line::Dtr)) {
    keeper_->lines->set(keeper_->line, false);
    keeper_->lines->set(use_rts_ ? serial::Line::Dtr : serial::Line::Rts, other_high);
    Keeper* k = keeper_.get();
    keeper_->thread = std::thread([k] { k->watch(); });
}

std::expected<SerialPtt, std::string> SerialPtt::open(std::string_view port, bool use_rts, bool other_high) {
    std::string name(text::trim(port));
    auto p = serial::Port::open(name);
    if (!p)
        return std::unexpected(fmt::format(
            "impossibile aprire {} per il PTT ({}): è usata da un altro programma?", name, p.error()));
    return SerialPtt(std::move(name), use_rts, std::make_unique<PortLines>(std::move(*p)), other_high);
}

SerialPtt SerialPtt::with_lines(std::string_view port, bool use_rts, std::unique_ptr<PttLines> lines,
                                bool other_high) {
    return SerialPtt(std::string(text::trim(port)), use_rts, std::move(lines), other_high);
}

SerialPtt::SerialPtt(SerialPtt&&) noexcept = default;

SerialPtt& SerialPtt::operator=(SerialPtt&& o) noexcept {
    if (this != &o) {
        drop();
        port_ = std::move(o.port_);
        use_rts_ = o.use_rts_;
        keeper_ = std::move(o.keeper_);
    }
    return *this;
}

SerialPtt::~SerialPtt() { drop(); }

void SerialPtt::drop() {
    if (!keeper_) return;
    {
        std::lock_guard lock(keeper_->mu);
        keeper_->lines->set(keeper_->line, false);
        keeper_->up = false;
        keeper_->stop = true;
    }
    keeper_->cv.notify_one();
    keeper_->thread.join();  // it only waits on the condition: it ends at once
    keeper_.reset();
}

bool SerialPtt::set(const CatCmd::Ptt& wish) {
    if (!keeper_) return false;
    Keeper& k = *keeper_;
    bool accepted = true;
    {
        std::lock_guard lock(k.mu);
        const bool keys = ptt_live(wish, Clock::now());
        if (keys) {
            if (!k.up) {
                accepted = k.lines->set(k.line, true);
                k.up = accepted;
            }
            k.lapse = ptt_lapse(wish);
        } else {
            accepted = k.lines->set(k.line, false);
            // A refused drop leaves the line up as far as anyone knows: the keeper tries again.
            k.up = !accepted;
            k.lapse = Clock::now() + kDropRetry;
        }
    }
    k.cv.notify_one();
    return accepted;
}

bool SerialPtt::raised() const {
    if (!keeper_) return false;
    std::lock_guard lock(keeper_->mu);
    return keeper_->up;
}

}  // namespace cat
