/*
 * Provides peers for testing a rigctld client: a real daemon run as a child process, a scripted
 * fake and a relay whose connection can be cut. rigctld_config() builds client settings that point
 * at a given port. The fake and the relay bind before they start their thread and serve one
 * connection at a time. Their loops wake on short timeouts to check stop_, which the destructors
 * set before joining.
 */
#include "fakes/rigctld_peers.h"

#include <poll.h>

#include <fstream>
#include <set>
#include <sstream>

#include "fakes/support.h"

namespace testsupport {

cat::CatConfig rigctld_config(std::uint16_t port) {
    cat::CatConfig c;
    c.enabled = true;
    c.backend = cat::Backend::HamlibNet;
    c.port = port;
    c.ptt_method = cat::PttMethod::Cat;
    return c;
}

using namespace std::chrono_literals;

namespace {

// True when process `pid` holds a socket listening on TCP `port`. A free port
// can be taken by another test's daemon between free_port() and the start, so
// answering connections alone does not prove that our own daemon is up.
bool listens_on(int pid, std::uint16_t port) {
    // First collects the inodes of the sockets listening on the port from the kernel's tables,
    // then looks for one of them among the process's open descriptors.
    std::set<std::string> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // column names
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
            f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
            auto colon = local.rfind(':');
            // State 0A is listening. The port is the hex text behind the last colon:
            // "0100007F:115C" means 4444.
            if (state != "0A" || colon == std::string::npos) continue;
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) inodes.insert(inode);
        }
    }
    std::error_code ec;
    // With ec, a process that has already gone gives an empty walk, and so false, instead of an
    // exception.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        // The link text looks like "socket:[12345]"; skipping 8 characters and dropping the
        // closing bracket leaves the inode 12345.
        if (target.starts_with("socket:[") && inodes.count(target.substr(8, target.size() - 9))) return true;
    }
    return false;
}

}  // namespace

std::optional<RealRigctld> RealRigctld::start(const std::filesystem::path& program,
                                              std::vector<std::string> extra, std::uint16_t port) {
    // With port 0 each of up to five attempts asks for a free port again. A fixed port gets one
    // attempt, and a failed spawn ends the search at once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::uint16_t p = port ? port : free_port();
        // Model 1 is Hamlib's dummy rig, so no radio is needed.
        std::vector<std::string> argv{program.string(), "-m", "1", "-T", "127.0.0.1", "-t",
                                      std::to_string(p)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        proc::Options o;
        o.out = o.err = proc::Stream::Null;
        auto child = proc::Child::spawn(argv, o);
        if (!child) return std::nullopt;
        bool up = false;
        eventually([&] {
            up = listens_on(child->pid(), p);
            // A daemon that exits, for example because the port was taken, ends the wait early; up
            // tells the two outcomes apart.
            return up || child->try_wait().has_value();
        });
        if (up) return RealRigctld(std::move(*child), p);
        if (port) return std::nullopt;
    }
    return std::nullopt;
}

std::string RealRigctld::ask(const std::string& command) {
    // rigctld closes the rig when its last client leaves and opens it again
    // for the next one; a probe that arrives in between is hung up on. That
    // is no answer, so ask again.
    std::string answer;
    // Returning true makes the result final. Only a connection closed before a line came is tried
    // again; other failures are returned as text in angle brackets.
    eventually([&] {
        auto s = sock::TcpStream::connect("127.0.0.1", port_, 5s);
        if (!s) {
            answer = "<" + s.error() + ">";
            return true;
        }
        s->set_read_timeout(10s);
        if (!s->write_all(command + "\n")) {
            answer = "<write>";
            return true;
        }
        auto l = s->read_line();
        answer = l ? *l : "<" + l.error().text + ">";
        return l || l.error().kind != sock::Fail::Closed;
    });
    return answer;
}

FakeRigctld::FakeRigctld(Reply reply) : reply_(std::move(reply)) {
    auto l = sock::TcpListener::bind("127.0.0.1", 0);
    if (!l) throw std::runtime_error(l.error());
    listener_.emplace(std::move(*l));
    port_ = listener_->port();
    thread_ = std::thread([this] { serve(); });
}

FakeRigctld::~FakeRigctld() {
    stop_ = true;
    thread_.join();
}

std::vector<std::string> FakeRigctld::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void FakeRigctld::serve() {
    while (!stop_) {
        auto conn = listener_->accept(100ms);
        if (!conn) continue;
        ++connections_;
        conn->set_read_timeout(100ms);
        while (!stop_) {
            auto line = conn->read_line();
            if (!line) {
                // A timeout only means that no line came within 100 ms; any other error ends the
                // connection.
                if (line.error().kind == sock::Fail::Timeout) continue;
                break;
            }
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(*line);
            }
            auto out = reply_(*line);
            // No value leaves the client without an answer on an open connection, while the single
            // entry "<close>" hangs up. Other replies go out as one write, each line with its
            // newline.
            if (!out) continue;
            if (out->size() == 1 && out->front() == "<close>") break;
            std::string all;
            for (auto& o : *out) all += o + "\n";
            if (!conn->write_all(all)) break;
        }
    }
}

// A frequency takes one line, a mode takes two (mode and passband), and q gets no answer.
// Everything else is met with "RPRT 0", Hamlib's code for success.
std::optional<std::vector<std::string>> dummy_reply(const std::string& line) {
    if (line == "f") return std::vector<std::string>{"14074000"};
    if (line == "m") return std::vector<std::string>{"USB", "3000"};
    if (line == "q") return std::nullopt;
    return std::vector<std::string>{"RPRT 0"};
}

Relay::Relay(std::uint16_t target) : target_(target) {
    auto l = sock::TcpListener::bind("127.0.0.1", 0);
    if (!l) throw std::runtime_error(l.error());
    listener_.emplace(std::move(*l));
    port_ = listener_->port();
    thread_ = std::thread([this] { serve(); });
}

Relay::~Relay() {
    stop_ = true;
    thread_.join();
}

void Relay::cut() { cut_ = true; }

void Relay::serve() {
    while (!stop_) {
        auto client = listener_->accept(100ms);
        if (!client) continue;
        auto server = sock::TcpStream::connect("127.0.0.1", target_, 2s);
        if (!server) continue;
        ++connections_;
        // Cleared for each new pair of connections, so a cut() made while nothing is connected
        // does not hit the next client.
        cut_ = false;
        client->set_read_timeout(50ms);
        server->set_read_timeout(50ms);
        while (!stop_ && !cut_) {
            pollfd fds[2] = {{client->fd(), POLLIN, 0}, {server->fd(), POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) continue;
            bool ok = true;
            // poll() also reports hang-ups and errors here, though only POLLIN is asked for, so
            // the read below is tried for those too.
            if (fds[0].revents) {
                auto d = client->read_some();
                ok = d && server->write_all(*d).has_value();
            }
            if (ok && fds[1].revents) {
                auto d = server->read_some();
                ok = d && client->write_all(*d).has_value();
            }
            if (!ok) break;
        }
    }
}

}  // namespace testsupport
