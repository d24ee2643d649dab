#include "platform/http.h"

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
    if (sink->body.size() + n > sink->cap) {
        sink->over = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Removes every occurrence of `what` from `s`.
void scrub(std::string& s, std::string_view what) {
    if (what.empty()) return;
    for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

// The failure text of a transfer, never holding the address or its path
// (an address may carry an API key).
std::string failure_text(CURLcode code, const char* detail, const std::string& url) {
    std::string t = curl_easy_strerror(code);
    if (detail && *detail && t != detail) t += ": " + std::string(detail);
    while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
    scrub(t, url);
    auto scheme = url.find("://");
    auto path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path != std::string::npos) scrub(t, std::string_view(url).substr(path));
    return text::repair_utf8(t);
}

}  // namespace

std::expected<Response, Failure> exchange(const Request& req) {
    init_once();
    CURL* curl = curl_easy_init();
    if (!curl) return std::unexpected(Failure{false, "libcurl non disponibile"});
    Sink sink;
    sink.cap = req.body_cap;
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    for (const auto& h : req.headers) headers = curl_slist_append(headers, h.c_str());
    if (req.method == "POST") {
        std::string ct = "Content-Type: " + req.content_type;
        if (!req.content_type.empty()) headers = curl_slist_append(headers, ct.c_str());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, req.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    CURLcode code = curl_easy_perform(curl);
    std::expected<Response, Failure> out = std::unexpected(Failure{});
    if (code == CURLE_OK) {
        Response r;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
        char* ct = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.content_type = ct;
        r.body = text::repair_utf8(sink.body);
        out = std::move(r);
    } else if (sink.over) {
        out = std::unexpected(Failure{false, "risposta troppo lunga"});
    } else {
        out = std::unexpected(Failure{code == CURLE_OPERATION_TIMEDOUT, failure_text(code, errbuf, req.url)});
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return out;
}

}  // namespace http
