/*
 * Queues reception reports on one detached worker thread and sends them to a collector as binary
 * UDP datagrams. Reporter posts commands; worker pops them, passes them to Uploader::take and then
 * lets tick decide whether send_pass runs. send_pass cuts the queue into batches sized by
 * batch_size and turns each into bytes with packet. Uploader needs no lock because one thread
 * drives it: the two sides meet in the command queue and in SharedStatus, which has its own mutex.
 * Releasing the handle posts Flush and closes the queue, which leads the worker to one last pass.
 */
#include "net/pskreporter.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <netinet/in.h>
#include <unistd.h>

#include "platform/bytes.h"

namespace pskreporter {
namespace {

constexpr std::uint32_t kEnterprise = 30351;
constexpr std::uint16_t kReceiverTemplate = 0x9992;
constexpr std::uint16_t kSpotTemplate = 0x9993;
// As a template length this marks a field whose size travels in the record itself, as the byte
// put_text writes.
constexpr std::uint16_t kVariable = 0xFFFF;
constexpr std::size_t kMaxText = 254;  // 255 would announce a three-byte length
constexpr std::uint32_t kRepeatSeconds = 1800;
constexpr auto kTemplateRepeat = std::chrono::seconds(3600);
// Longest wait for a command; on a quiet queue it sets how soon a due send is noticed.
constexpr auto kWait = std::chrono::milliseconds(500);

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) { bytes::put_be(b, v); }

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) { bytes::put_be(b, v); }

// A length known only once its set is written: its low 16 bits at `at`.
void set16(std::vector<std::uint8_t>& b, std::size_t at, std::size_t v) {
    bytes::store_be(b.data() + at, static_cast<std::uint16_t>(v));
}

// Writes one length byte, then the text without a terminator: "FT8" becomes 3, F, T, 8. An empty
// text is a single 0, so the field keeps its place in the record.
void put_text(std::vector<std::uint8_t>& b, std::string_view s) {
    const std::size_t n = std::min(s.size(), kMaxText);
    b.push_back(static_cast<std::uint8_t>(n));
    b.insert(b.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

// A field specifier of PSK Reporter's own (enterprise) elements.
void put_field(std::vector<std::uint8_t>& b, std::uint16_t id, std::uint16_t length) {
    // The ids passed here have their top bit set, which in IPFIX says that an enterprise number
    // follows. Such a specifier takes 8 bytes instead of 4, and the set lengths in put_templates
    // count on that.
    put16(b, id);
    put16(b, length);
    put32(b, kEnterprise);
}

// Pads the set that starts at `start` to a multiple of 4 and writes its length.
void close_set(std::vector<std::uint8_t>& b, std::size_t start) {
    while ((b.size() - start) % 4 != 0) b.push_back(0);
    // The length includes the 4-byte set header and the padding: a set of 42 bytes grows to 44,
    // and 44 is written.
    set16(b, start + 2, b.size() - start);
}

// Set lengths and field counts are constants here, so adding or removing a field means changing
// them too. The field order must match the order in which packet writes the values, or the
// collector would read the wrong bytes.
void put_templates(std::vector<std::uint8_t>& b) {
    // Options template: the receiver record, no scope fields.
    put16(b, 3);
    // 4 header bytes, 6 for the three numbers below, 4 fields of 8 and 2 of padding make 44.
    put16(b, 44);
    put16(b, kReceiverTemplate);
    put16(b, 4);
    put16(b, 0);
    put_field(b, 0x8002, kVariable);  // receiver call
    put_field(b, 0x8004, kVariable);  // receiver locator
    put_field(b, 0x8008, kVariable);  // decoding software
    put_field(b, 0x8009, kVariable);  // antenna
    put16(b, 0);
    // Template: the spot record.
    put16(b, 2);
    // 4 header bytes, 4 for id and count, 6 fields of 8 and one plain field of 4 make 60, so no
    // padding is needed.
    put16(b, 60);
    put16(b, kSpotTemplate);
    put16(b, 7);
    put_field(b, 0x8001, kVariable);  // sender call
    put_field(b, 0x8005, 4);          // frequency, Hz
    put_field(b, 0x8006, 1);          // SNR
    put_field(b, 0x800A, kVariable);  // mode
    put_field(b, 0x800B, 1);          // information source
    put_field(b, 0x8003, kVariable);  // sender locator
    put16(b, 150);                    // IANA flowStartSeconds
    put16(b, 4);
}

// Whole megahertz are the frequency part of the repeat key: 14,074,000 and 14,076,500 Hz both give
// 14.
std::uint32_t mhz_of(std::uint32_t hz) { return hz / 1'000'000; }

}  // namespace

std::vector<std::uint8_t> packet(const Station& st, std::span<const Spot> spots, bool templates,
                                 std::uint32_t sequence, std::uint32_t domain, std::uint32_t export_time) {
    std::vector<std::uint8_t> b;
    b.reserve(kMaxDatagram);
    put16(b, 10);
    put16(b, 0);  // total length, written last
    put32(b, export_time);
    put32(b, sequence);
    put32(b, domain);
    if (templates) put_templates(b);

    // close_set needs the start of the set to find its length field and to count the padding from
    // there.
    const std::size_t rx = b.size();
    put16(b, kReceiverTemplate);
    put16(b, 0);
    put_text(b, st.call);
    put_text(b, st.locator);
    put_text(b, st.software);
    put_text(b, st.antenna);
    close_set(b, rx);

    if (!spots.empty()) {
        const std::size_t set = b.size();
        put16(b, kSpotTemplate);
        put16(b, 0);
        for (const Spot& s : spots) {
            put_text(b, s.call);
            put32(b, s.freq);
            // Clamping comes before the narrowing, which could otherwise wrap: 200 is sent as 127,
            // and -12 becomes the byte 0xF4.
            const auto snr = static_cast<std::int8_t>(std::clamp(s.snr, -128, 127));
            b.push_back(static_cast<std::uint8_t>(snr));
            put_text(b, s.mode);
            b.push_back(1);  // information source: automatically extracted
            put_text(b, s.locator);
            put32(b, s.time);
        }
        close_set(b, set);
    }
    set16(b, 2, b.size());
    return b;
}

std::uint32_t unix_seconds(WallTime t) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::uint32_t>(static_cast<std::uint64_t>(s));
}

// The rotation moves the low half of the pid into the high bits, away from the fast-changing
// seconds: pid 1 contributes 0x00010000. Two processes with different pids get different numbers
// even in the same second.
std::uint32_t instance_number(WallTime now, std::uint32_t pid) {
    return unix_seconds(now) ^ std::rotl(pid, 16);
}

// offset() reads instance_ inside the initialiser list, which works because the class declares
// instance_ before next_send_; keep that order. With an interval of 300 s and instance 100 the
// first pass is due after 60 + 10 = 70 s.
Uploader::Uploader(Station st, std::string host, std::uint16_t port, std::chrono::seconds interval,
                   std::uint32_t instance, MonoTime now)
    : station_(std::move(st)),
      host_(std::move(host)),
      port_(port),
      interval_(interval),
      instance_(instance),
      next_send_(now + std::min(interval, std::chrono::seconds(60)) + offset()),
      template_time_(now) {
    if (auto s = sock::UdpSocket::bind("0.0.0.0", 0)) socket_.emplace(std::move(*s));
}

bool Uploader::take(Cmd cmd) {
    if (auto* c = std::get_if<Cmd::Spot>(&cmd.v)) {
        Spot& s = c->spot;
        auto key = std::make_pair(s.call, mhz_of(s.freq));
        if (auto it = seen_.find(key); it != seen_.end()) {
            // The subtraction is unsigned and would wrap for a spot older than the stored one, so
            // that case counts as 0 and is dropped. With 1000 stored, a spot at 2799 is dropped
            // and one at 2800 passes.
            const std::uint32_t apart = s.time > it->second ? s.time - it->second : 0;
            if (apart < kRepeatSeconds) return false;
        }
        if (s.call.empty()) return false;
        // Dropped repeats leave the stored time alone, so a station heard without pause is still
        // reported again once the half hour is over.
        seen_[std::move(key)] = s.time;
        queue_.push_back(std::move(s));
        return false;
    }
    if (auto* c = std::get_if<Cmd::Station>(&cmd.v)) {
        station_ = std::move(c->station);
        return false;
    }
    return true;  // Flush
}

std::optional<PassResult> Uploader::tick(bool asked, MonoTime now, WallTime wall) {
    if (!asked && now < next_send_) return std::nullopt;
    // next_send_ is not moved here: if it passes while the queue is empty, the next accepted spot
    // goes out on the following tick. Without an own call the spots wait for a Station command.
    if (queue_.empty() || station_.call.empty()) return std::nullopt;
    return send_pass(now, wall);
}

std::size_t Uploader::batch_size(bool templates) const {
    // A packet without spots measures the fixed part; the 4 added are the header of the spot set.
    std::size_t total = packet(station_, {}, templates, 0, 0, 0).size() + 4;
    std::size_t n = 0;
    for (const Spot& s : queue_) {
        // Besides the texts a spot takes 13 bytes: three length bytes, frequency 4, SNR 1, source
        // 1 and time 4.
        total += s.call.size() + s.locator.size() + s.mode.size() + 13;
        if (total > kMaxDatagram) break;
        ++n;
    }
    // A spot too large for the limit goes out alone; a result of 0 would keep the loop in
    // send_pass running forever. The caller must make sure the queue is not empty.
    return std::max<std::size_t>(n, 1);
}

PassResult Uploader::send_pass(MonoTime now, WallTime wall) {
    // Set before anything can fail, so an unreachable collector is tried again after an interval
    // and not on the next tick.
    next_send_ = now + interval_ + offset();
    PassResult result;

    // The socket is IPv4 (bound to 0.0.0.0), so the first IPv4 address is used.
    std::optional<sock::Endpoint> to;
    if (auto addrs = sock::resolve(host_, port_, sock::Proto::Udp)) {
        for (const auto& a : *addrs) {
            if (a.addr.ss_family == AF_INET) {
                to = a;
                break;
            }
        }
    }
    // Returns before the queue is touched, so the spots stay for a later pass.
    if (!to || !socket_) {
        result.error = fmt::format("{} non raggiungibile (rete?)", host_);
        result.attempted = false;
        return result;
    }

    while (!queue_.empty()) {
        // UDP may lose datagrams, and records cannot be decoded without their templates, hence the
        // repeats. This is decided before batch_size because the templates take 104 bytes of the
        // room.
        const bool templates = template_count_ < 3 || now - template_time_ > kTemplateRepeat;
        const std::size_t n = batch_size(templates);
        std::vector<Spot> taken(std::make_move_iterator(queue_.begin()),
                                std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));

        const auto bytes = packet(station_, taken, templates, sequence_, instance_, unix_seconds(wall));
        ++sequence_;
        if (auto sent = socket_->send_to(std::as_bytes(std::span(bytes)), *to); !sent) {
            result.error = sent.error();
            break;
        }
        // The first three sends leave template_time_ at the construction time; from the fourth on,
        // each one restarts the hour.
        if (templates && ++template_count_ > 3) template_time_ = now;
        result.sent += n;
    }
    return result;
}

void worker(Station st, platform::Sender<Cmd> queue, std::shared_ptr<SharedStatus> status, Options opts) {
    auto mono = opts.mono_now ? opts.mono_now : [] { return std::chrono::steady_clock::now(); };
    auto wall = opts.wall_now ? opts.wall_now : [] { return std::chrono::system_clock::now(); };
    // An exception leaving the thread's function would end the whole process, so it becomes a
    // status error instead.
    try {
        const auto pid = static_cast<std::uint32_t>(::getpid());
        Uploader up(std::move(st), opts.host, opts.port, opts.interval, instance_number(wall(), pid), mono());
        for (bool last = false; !last;) {
            bool asked = false;
            if (auto cmd = queue->pop_for(kWait)) {
                asked = up.take(std::move(*cmd));
            } else if (queue->closed()) {
                // Whatever slipped in just before the close still goes out.
                for (auto& c : queue->drain()) up.take(std::move(c));
                asked = true;
                last = true;
            }
            {
                // The lock is not held during tick, whose name lookup may take long while the
                // window wants to read the status.
                std::lock_guard lock(status->mutex);
                status->status.pending = up.queued();
            }
            if (auto r = up.tick(asked, mono(), wall())) {
                std::lock_guard lock(status->mutex);
                if (!r->attempted) {
                    // Nothing went out: only the error changes.
                    status->status.error = std::move(r->error);
                    // The loop condition is still tested, so the final round ends here as well.
                    continue;
                }
                status->status.sent += r->sent;
                status->status.last = wall();
                status->status.error = std::move(r->error);
                status->status.pending = 0;
            }
        }
    } catch (const std::exception& e) {
        std::lock_guard lock(status->mutex);
        status->status.error = fmt::format("PSK Reporter interrotto: {}", e.what());
    } catch (...) {
        std::lock_guard lock(status->mutex);
        status->status.error = "PSK Reporter interrotto";
    }
    queue->close();
}

Reporter Reporter::start(Station st, Options opts) {
    Reporter r;
    r.queue_ = platform::make_queue<Cmd>();
    r.status_ = std::make_shared<SharedStatus>();
    try {
        // The thread gets its own handles to the queue and the status, so it can outlive the
        // Reporter.
        std::thread(worker, std::move(st), r.queue_, r.status_, std::move(opts)).detach();
    } catch (const std::system_error&) {
        r.queue_->close();
        // No worker exists at this point, so the status is written without the lock.
        r.status_->status.error = "impossibile avviare il thread di PSK Reporter";
    }
    return r;
}

void Reporter::send(Cmd cmd) {
    if (queue_) queue_->push(std::move(cmd));
}

Status Reporter::snapshot() const {
    if (!status_) return {};
    std::lock_guard lock(status_->mutex);
    return status_->status;
}

// Flush goes in while the queue is still open. Resetting queue_ makes a second call do nothing.
void Reporter::release() {
    if (!queue_) return;
    queue_->push(Cmd{Cmd::Flush{}});
    queue_->close();
    queue_.reset();
}

Reporter& Reporter::operator=(Reporter&& o) noexcept {
    // Self-assignment would otherwise shut down the worker that is to be kept.
    if (this != &o) {
        release();
        queue_ = std::move(o.queue_);
        status_ = std::move(o.status_);
    }
    return *this;
}

Reporter::~Reporter() { release(); }

}  // namespace pskreporter
