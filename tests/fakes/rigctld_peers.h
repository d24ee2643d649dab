// Test peers for the rig-control tests: a real Hamlib rigctld (dummy rig) on
// a free 127.0.0.1 port, a scripted fake rigctld that records every line it
// gets, and a relay that can cut the connection between a client and a real
// daemon while the daemon keeps running.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cat/config.h"
#include "platform/proc.h"
#include "platform/sock.h"

namespace testsupport {

/// A running "rigctld -m 1 -T 127.0.0.1 -t port" (plus `extra` arguments),
/// ready for connections when start() returns. Killed on release.
class RealRigctld {
public:
    static std::optional<RealRigctld> start(const std::filesystem::path& program,
                                            std::vector<std::string> extra = {},
                                            std::uint16_t port = 0);
    std::uint16_t port() const { return port_; }
    void kill() { child_.kill(); }
    /// One command through a fresh connection ("t" -> the PTT state line).
    std::string ask(const std::string& command);

private:
    RealRigctld(proc::Child c, std::uint16_t p) : child_(std::move(c)), port_(p) {}
    proc::Child child_;
    std::uint16_t port_;
};

/// A fake rigctld: accepts connections one after another on 127.0.0.1 and
/// answers each received line with what `reply` returns (reply lines without
/// "\n"; nothing: stay silent; the text "<close>": drop the connection).
class FakeRigctld {
public:
    using Reply = std::function<std::optional<std::vector<std::string>>(const std::string& line)>;
    explicit FakeRigctld(Reply reply);
    ~FakeRigctld();
    std::uint16_t port() const { return port_; }
    /// Every line received so far, over all connections.
    std::vector<std::string> lines() const;
    int connections() const { return connections_.load(); }

private:
    void serve();
    Reply reply_;
    std::optional<sock::TcpListener> listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::thread thread_;
};

/// Rig control on (enabled) through a rigctld at 127.0.0.1:`port` (HamlibNet), keyed by CAT.
cat::CatConfig rigctld_config(std::uint16_t port);

/// The standard answers of a dummy rig: "f" 14074000, "m" USB and 3000,
/// every setting command "RPRT 0".
std::optional<std::vector<std::string>> dummy_reply(const std::string& line);

/// Forwards one client connection at a time to 127.0.0.1:`target`; cut()
/// closes the current pair (the daemon sees its client leave).
class Relay {
public:
    explicit Relay(std::uint16_t target);
    ~Relay();
    std::uint16_t port() const { return port_; }
    void cut();
    int connections() const { return connections_.load(); }

private:
    void serve();
    std::uint16_t target_;
    std::optional<sock::TcpListener> listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace testsupport
