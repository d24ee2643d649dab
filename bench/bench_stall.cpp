// How long the window's thread is held: the headless frame on the real clock,
// as the window runs it (about 60 frames a second), on the simulated band with
// transmitting on (CQ, the simulated stations answer, contacts are logged),
// log forwarding, the WSJT-X UDP link and Cloudlog (uploads and worked-before
// lookups) all pointed at host names, the UDP link reopened every minute.
// Each frame phase is timed; reported (ms): the longest frame, its 99.9th
// percentile, the longest of the frames that build transmit audio and of
// the others, and what says whether the thread was held rather than busy:
// the longest time a frame spent off the processor (wall time less the
// thread's own processor time: waiting on something, or preempted on a
// busy machine) and the longest frame in which the thread gave the
// processor up itself (a voluntary context switch: it blocked on a lock, a
// file, a socket or another thread).
//
// KOV_STALL_S sets the run's length in seconds (default 20). With
// KOV_BLACKHOLE_DNS=1 the program first moves into a private user, network
// and mount namespace whose only name server (127.0.0.1:53) takes queries and
// never answers, as in a shack whose internet is down: every name lookup
// there waits for the resolver's own time-outs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "core/app.h"
#include "frame_common.h"

namespace {

using Clock = std::chrono::steady_clock;

bool write_whole(const char* file, const std::string& text) {
    const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A socket on 127.0.0.1:53 that is never read (UDP) or never accepted (TCP):
// queries go in and no answer ever comes out.
int silent_socket(int type) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || (type == SOCK_STREAM && ::listen(fd, 64) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Must run before any thread starts: unshare refuses a new user namespace
// to a process with several threads.
std::string enter_blackhole() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    write_whole("/proc/self/setgroups", "deny");
    if (!write_whole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_whole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "uid_map";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount private";
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    if (up) {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        up = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    }
    if (s >= 0) ::close(s);
    if (!up) return "loopback";
    if (silent_socket(SOCK_DGRAM) < 0 || silent_socket(SOCK_STREAM) < 0) return "name server socket";
    const std::filesystem::path conf = std::filesystem::temp_directory_path() / ("bench-stall-resolv-" + std::to_string(::getpid()));
    if (std::FILE* f = std::fopen(conf.c_str(), "w")) {
        std::fputs("nameserver 127.0.0.1\n", f);
        std::fclose(f);
    }
    const bool bound = ::mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    std::filesystem::remove(conf);
    return bound ? "" : "mount resolv.conf";
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's processor time (ms) and voluntary context switches so far.
struct ThreadUse {
    double cpu_ms = 0;
    long voluntary = 0;
    static ThreadUse now() {
        ThreadUse u;
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        u.cpu_ms = static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
        rusage ru{};
        ::getrusage(RUSAGE_THREAD, &ru);
        u.voluntary = ru.ru_nvcsw;
        return u;
    }
};

void BM_WindowThreadHeld(benchmark::State& state) {
    const char* len = std::getenv("KOV_STALL_S");
    const double run_s = len ? std::atof(len) : 20.0;
    benchhome::private_home("bench-stall");
    KovApp app;
    app.load_log();
    app.prompt_log = false;
    app.audio_out = audio::AudioOut::over(std::make_shared<audio::Playback>(), 48000);
    app.audio_source = RxSource::Sim;
    app.backfill(app.now());
    app.fwd_enabled = true;
    app.fwd_host = "logbook.shack.lan";
    app.udp_config.enabled = true;
    app.udp_config.jtalert = false;
    app.udp_config.host = "companion.shack.lan";
    app.cloudlog.url = "https://cloudlog.shack.lan";
    app.cloudlog.key = "chiave-di-prova";
    app.cloudlog.enabled = true;
    app.cloudlog.auto_upload = true;
    app.b4_cloudlog = true;
    app.udp_apply();
    app.tx_index = 5;
    app.tx_enabled = true;

    std::vector<double> frame_ms;
    double before_max = 0, after_max = 0, tx_build_max = 0, other_max = 0, off_cpu_max = 0, blocked_max = 0;
    std::size_t blocked_frames = 0;
    std::size_t tx_builds = 0, reopens = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto next_reopen = start + std::chrono::seconds(60);
        auto next_frame = start;
        while (Clock::now() - start < std::chrono::duration<double>(run_s)) {
            next_frame += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next_frame);
            if (Clock::now() >= next_reopen) {
                next_reopen += std::chrono::seconds(60);
                app.udp_apply();  // as the UDP tab does after an edit
                ++reopens;
            }
            if (!app.tx_enabled) app.tx_enabled = true;  // a finished contact switches it off: call CQ again
            if (app.tx_index != 5 && app.dx_call.empty()) app.tx_index = 5;
            const auto audio_before = app.tx_audio_slot;
            const ThreadUse u0 = ThreadUse::now();
            const auto t0 = Clock::now();
            const double now = app.frame_before();
            const auto t1 = Clock::now();
            app.frame_after(now);
            const auto t2 = Clock::now();
            const ThreadUse u1 = ThreadUse::now();
            off_cpu_max = std::max(off_cpu_max, ms(t2 - t0) - (u1.cpu_ms - u0.cpu_ms));
            if (u1.voluntary > u0.voluntary) {
                ++blocked_frames;
                blocked_max = std::max(blocked_max, ms(t2 - t0));
            }
            before_max = std::max(before_max, ms(t1 - t0));
            after_max = std::max(after_max, ms(t2 - t1));
            frame_ms.push_back(ms(t2 - t0));
            if (app.tx_audio_slot != audio_before && app.tx_audio_slot) {
                ++tx_builds;
                tx_build_max = std::max(tx_build_max, frame_ms.back());
            } else {
                other_max = std::max(other_max, frame_ms.back());
            }
        }
    }
    std::sort(frame_ms.begin(), frame_ms.end());
    state.counters["frames"] = static_cast<double>(frame_ms.size());
    state.counters["max_ms"] = frame_ms.empty() ? 0 : frame_ms.back();
    state.counters["p999_ms"] = frame_ms.empty() ? 0 : frame_ms[frame_ms.size() * 999 / 1000];
    state.counters["before_max_ms"] = before_max;
    state.counters["after_max_ms"] = after_max;
    state.counters["tx_build_max_ms"] = tx_build_max;
    state.counters["no_tx_build_max_ms"] = other_max;
    state.counters["tx_builds"] = static_cast<double>(tx_builds);
    state.counters["off_cpu_max_ms"] = off_cpu_max;
    state.counters["blocked_max_ms"] = blocked_max;
    state.counters["blocked_frames"] = static_cast<double>(blocked_frames);
    state.counters["qsos_logged"] = static_cast<double>(app.log.size());
    state.counters["udp_reopens"] = static_cast<double>(reopens);
    state.counters["udp_open"] = app.udp ? 1 : 0;
    state.counters["udp_opening"] = app.udp_opening ? 1 : 0;
    state.counters["lookups_waiting"] = static_cast<double>(app.net_jobs.pending());
    state.counters["fwd_waiting"] = static_cast<double>(app.fwd_jobs.pending());
}
BENCHMARK(BM_WindowThreadHeld)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (const char* b = std::getenv("KOV_BLACKHOLE_DNS"); b && std::string(b) == "1") {
        if (const std::string why = enter_blackhole(); !why.empty()) {
            std::fprintf(stderr, "bench_stall: no private name server (%s)\n", why.c_str());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
