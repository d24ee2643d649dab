/*
 * Carries out an HTTP exchange through libcurl, blocking the caller until it ends or times out.
 * exchange takes the function table from curl_library, sets up a handle of its own and lets
 * on_body gather the reply in a Sink. The result is a Response for whatever final status the
 * server sends, error statuses included, or a Failure, whose text comes from failure_text when
 * curl reported the error. Calls share only the function table, which does not change once loaded.
 */
#include "platform/http.h"

#include <dlfcn.h>

#include <mutex>

#include <curl/curl.h>

#include "platform/text.h"

namespace http {

namespace {

struct Sink {
    std::string body;
    std::size_t cap = 0;
    bool over = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
    // Checked before appending, so body never grows past cap: with cap 10 and 8 bytes held, 2 more
    // fit and 3 stop the transfer. The short return makes curl report a write error; over tells
    // exchange the real reason.
    if (sink->body.size() + n > sink->cap) {
        sink->over = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

// libcurl and the TLS, Kerberos and LDAP libraries under it (about thirty)
// are loaded at the first exchange, not at the program's start: the window
// opens without them. Found by its soname in the system's library path, as
// the loader would at the start; kept loaded for the life of the process.
struct Curl {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

template <class F>
bool resolve(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// The loaded library, or null when it cannot be had.
const Curl* curl_library() {
    static std::once_flag once;
    static Curl c;
    static bool ok = false;
    std::call_once(once, [] {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return;
        // The chain stops at the first missing symbol and leaves ok false, so a half-filled table
        // is never handed out. global_init is called last, when all the pointers are set. The
        // outcome is final: a failed load is not tried again.
        ok = resolve(lib, "curl_global_init", c.global_init) && resolve(lib, "curl_easy_init", c.easy_init) &&
             resolve(lib, "curl_easy_setopt", c.setopt) && resolve(lib, "curl_easy_perform", c.perform) &&
             resolve(lib, "curl_easy_getinfo", c.getinfo) && resolve(lib, "curl_easy_strerror", c.strerror) &&
             resolve(lib, "curl_easy_cleanup", c.cleanup) && resolve(lib, "curl_slist_append", c.slist_append) &&
             resolve(lib, "curl_slist_free_all", c.slist_free_all) && c.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return ok ? &c : nullptr;
}

// Removes every occurrence of `what` from `s`.
void scrub(std::string& s, std::string_view what) {
    // find matches an empty text at once and erase then removes nothing, so the loop would not
    // end.
    if (what.empty()) return;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

// The failure text of a transfer, never holding the address or its path
// (an address may carry an API key).
std::string failure_text(const Curl& lib, CURLcode code, const char* detail, const std::string& url) {
    std::string t = lib.strerror(code);
    if (detail && *detail && t != detail) t += ": " + std::string(detail);
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    // The whole address goes first; with its path cut out beforehand it would no longer match, and
    // the host would stay.
    scrub(t, url);
    auto scheme = url.find("://");
    // Starts past the two slashes of the scheme: with "https" the marker is at 5, so the search
    // for the path begins at 8.
    auto path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path != std::string::npos) scrub(t, std::string_view(url).substr(path));
    return text::repair_utf8(t);
}

}  // namespace

std::expected<Response, Failure> exchange(const Request& req) {
    const Curl* lib = curl_library();
    CURL* curl = lib != nullptr ? lib->easy_init() : nullptr;
    if (!curl) return std::unexpected(Failure{false, "libcurl non disponibile"});
    Sink sink;
    sink.cap = req.body_cap;
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& h : req.headers) headers = lib->slist_append(headers, h.c_str());
    // Any method but exactly "POST" is sent as GET, without req.body or req.content_type.
    if (req.method == "POST") {
        std::string ct = "Content-Type: " + req.content_type;
        // slist_append copies the text, so ct may go out of scope before the transfer.
        if (!req.content_type.empty()) headers = lib->slist_append(headers, ct.c_str());
        lib->setopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer without copying, so req.body must stay unchanged until perform
        // returns. The explicit size lets the body contain zero bytes.
        lib->setopt(curl, CURLOPT_POSTFIELDS, req.body.c_str());
        lib->setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    } else {
        lib->setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    lib->setopt(curl, CURLOPT_URL, req.url.c_str());
    lib->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed: its 3xx status comes back as a Response.
    lib->setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    lib->setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    lib->setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    lib->setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeout.count()));
    lib->setopt(curl, CURLOPT_USERAGENT, req.user_agent.c_str());
    lib->setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib->setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    lib->setopt(curl, CURLOPT_WRITEDATA, &sink);
    lib->setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    CURLcode code = lib->perform(curl);
    std::expected<Response, Failure> out = std::unexpected(Failure{});
    if (code == CURLE_OK) {
        Response r;
        lib->getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        char* ct = nullptr;
        // The text belongs to the handle, so it is copied before cleanup.
        if (lib->getinfo(curl, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.content_type = ct;
        r.body = text::repair_utf8(sink.body);
        out = std::move(r);
    } else if (sink.over) {
        out = std::unexpected(Failure{false, "risposta troppo lunga"});
    } else {
        // The first Failure field is true only for a timeout.
        out = std::unexpected(Failure{code == CURLE_OPERATION_TIMEDOUT, failure_text(*lib, code, errbuf, req.url)});
    }
    lib->slist_free_all(headers);
    lib->cleanup(curl);
    return out;
}

}  // namespace http
