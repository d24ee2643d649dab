// Debian's cpp-httplib is a compiled library built with these three options;
// the header must see the same ones.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#include "fakes/http_server.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

std::string lower(std::string s) {
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::ranges::transform(s, s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A self-signed certificate for 127.0.0.1, valid for one hour.
std::pair<X509*, EVP_PKEY*> self_signed() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("openssl: key or certificate");
    // X.509 versions count from zero, so 2 means v3.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer and subject share one name, which makes the certificate self-signed. Signing comes
    // last because the signature covers the fields set above.
    X509_set_issuer_name(cert, name);
    if (X509_sign(cert, key, EVP_sha256()) == 0) throw std::runtime_error("openssl: signing");
    return {cert, key};
}

}  // namespace

std::string HttpSeen::header(const std::string& name) const {
    const std::string want = lower(name);
    for (const auto& [k, v] : headers)
        if (lower(k) == want) return v;
    return {};
}

// Shared by the threads that call HttpServer and httplib's handler threads. The mutex guards what
// changes after construction; tls, server and port are set before the listening thread starts. One
// condition variable serves both stopping and release(), so each waiter checks its own predicate.
struct HttpServer::Impl {
    bool tls = false;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    mutable std::mutex mutex;
    std::condition_variable stopping_cv;
    bool stopping = false;
    std::map<std::string, HttpReply> replies;
    std::vector<HttpSeen> seen;
    std::size_t active = 0;     // requests being handled now
    std::size_t most = 0;       // the largest `active` so far
    std::size_t held = 0;       // requests waiting for a release
    std::uint64_t releases = 0; // release() calls so far
    bool holding = false;       // answers wait for a release

    void handle(const httplib::Request& req, httplib::Response& res) {
        HttpSeen s{req.method, req.target, req.body, {}};
        for (const auto& [k, v] : req.headers) s.headers.emplace_back(k, v);
        HttpReply reply{404, "{}", "application/json", {}, false};
        {
            std::unique_lock lock(mutex);
            seen.push_back(std::move(s));
            most = std::max(most, ++active);
            // The key is the method, a space and the raw target, query included, so "GET /a?x=1"
            // and "GET /a" are separate entries. The reply is copied, so a later on() does not
            // change an answer already held.
            if (auto it = replies.find(req.method + " " + req.target); it != replies.end()) reply = it->second;
            // Checked before holding, so a hanging request does not count in held and release()
            // does not end it.
            if (reply.hang) {
                stopping_cv.wait_for(lock, std::chrono::seconds(60), [&] { return stopping; });
                --active;
                return;
            }
            if (holding) {
                // The waiter remembers the release count and leaves once it differs: a request
                // held at count 3 goes when release() makes it 4, while one arriving after that
                // remembers 4 and waits for the next call. After 60 seconds the answer goes out
                // anyway.
                const std::uint64_t gen = releases;
                ++held;
                stopping_cv.wait_for(lock, std::chrono::seconds(60), [&] { return stopping || releases != gen; });
                --held;
            }
            // Counted as finished before the answer leaves, so a client that
            // starts its next request on this answer never overlaps it here.
            --active;
        }
        res.status = reply.status;
        for (const auto& [k, v] : reply.headers) res.set_header(k, v);
        res.set_content(reply.body, reply.content_type);
    }
};

HttpServer::HttpServer(bool tls) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls;
    if (tls) {
        auto [cert, key] = self_signed();
        impl_->server = std::make_unique<httplib::SSLServer>(cert, key);
        // The SSL context holds its own references to both, so these can be dropped at once.
        X509_free(cert);
        EVP_PKEY_free(key);
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    // The patterns match any path, so unknown targets also reach handle() and are recorded before
    // they get the 404.
    impl_->server->Get(".*", handler);
    impl_->server->Post(".*", handler);
    impl_->server->set_keep_alive_max_count(1);
    // Binding before the thread starts makes port() and url() valid as soon as the constructor
    // returns.
    impl_->port = impl_->server->bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("test HTTP server: bind failed");
    impl_->thread = std::thread([s = impl_->server.get()] { s->listen_after_bind(); });
}

HttpServer::~HttpServer() {
    {
        // The waiters are woken before the join; otherwise it could take up to 60 seconds for hung
        // or held handlers to finish.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

void HttpServer::on(const std::string& method, const std::string& target, HttpReply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->replies[method + " " + target] = std::move(reply);
}

std::vector<HttpSeen> HttpServer::seen() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->seen;
}

// Turning this off affects only requests that arrive later; those already waiting still need
// release().
void HttpServer::hold(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->holding = on;
}

std::size_t HttpServer::held() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->held;
}

void HttpServer::release() {
    {
        std::lock_guard lock(impl_->mutex);
        // Changing the count under the lock keeps a waiter from missing the wake-up between its
        // check and its sleep.
        ++impl_->releases;
    }
    impl_->stopping_cv.notify_all();
}

std::size_t HttpServer::peak() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->most;
}

std::string HttpServer::url() const {
    return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(impl_->port);
}

std::uint16_t HttpServer::port() const { return static_cast<std::uint16_t>(impl_->port); }

}  // namespace testsupport
