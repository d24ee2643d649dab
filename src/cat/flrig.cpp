/*
 * Drives FLRig through XML-RPC calls, each a separate HTTP POST. The call method builds the body,
 * exchanges it and sorts the result into values, a rejection (FLRig answered with a fault) or a
 * failure (no usable HTTP answer). The getters and commands are thin layers that decide what each
 * of those three means to the rig worker. The transceiver name and mode list are fetched once
 * while connecting and kept for the life of the link.
 */
#include "cat/flrig.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/http.h"
#include "platform/text.h"

namespace cat {

namespace {

// The five XML entities, each decoded once from left to right (the same as
// replacing them one kind after the other, "&amp;" last).
std::string decode_entities(std::string_view s) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        bool done = false;
        // The index jumps past the whole entity, so a decoded "&" is not looked at again:
        // "&amp;lt;" becomes "&lt;", not "<". An unknown entity or a lone "&" is copied as it
        // stands.
        if (s[i] == '&')
            for (const auto& [name, c] : kEntities)
                if (s.substr(i, name.size()) == name) {
                    out.push_back(c);
                    i += name.size();
                    done = true;
                    break;
                }
        if (!done) out.push_back(s[i++]);
    }
    return out;
}

// Strips tags first and decodes last; the other way round, a decoded "<" would be taken for a tag.
// "<string> A&lt;B </string>" gives "A<B".
std::string scalar_text(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    std::size_t i = 0;
    while (i < content.size()) {
        if (content[i] == '<') {
            auto end = content.find('>', i);
            if (end == std::string_view::npos) break;  // an unclosed tag runs to the end
            i = end + 1;
        } else {
            out.push_back(content[i++]);
        }
    }
    return decode_entities(text::trim(out));
}

}  // namespace

std::string xml_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    // One pass over the input, so the "&" of an inserted entity is not escaped again.
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out.push_back(c);
    }
    return out;
}

std::string xml_double(double v) {
    // Fixed notation needs up to 309 digits before the point for the largest doubles and over 320
    // after it for the smallest, so 400 characters hold any finite value.
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc{}) return "0";
    return std::string(buf, p);
}

std::string xmlrpc_call(std::string_view method, const std::vector<Xv>& params) {
    std::string body = "<?xml version=\"1.0\"?><methodCall><methodName>";
    // The method name goes in unescaped, so it must hold no markup characters; string parameters
    // are escaped below.
    body += method;
    body += "</methodName><params>";
    for (const auto& x : params) {
        body += "<param><value>";
        if (auto* i = std::get_if<Xv::I4>(&x.v)) body += fmt::format("<i4>{}</i4>", i->v);
        else if (auto* d = std::get_if<Xv::Double>(&x.v)) body += "<double>" + xml_double(d->v) + "</double>";
        else body += "<string>" + xml_escape(std::get<Xv::Str>(x.v).v) + "</string>";
        body += "</value></param>";
    }
    body += "</params></methodCall>";
    return body;
}

XmlReply xmlrpc_reply(std::string_view body) {
    XmlReply r;
    // Checked before any value is collected, since a fault carries its code and text in "<value>"
    // elements too.
    if (body.find("<fault>") != std::string_view::npos) {
        r.fault = true;
        return r;
    }
    constexpr std::string_view open = "<value>", close = "</value>";
    std::size_t next_close = body.find(close);  // cached: keeps the scan linear
    std::size_t at = body.find(open);
    while (at != std::string_view::npos) {
        std::size_t start = at + open.size();
        // The cached position is searched again only once it has fallen behind the current
        // element.
        if (next_close != std::string_view::npos && next_close < start) next_close = body.find(close, start);
        std::size_t next_open = body.find(open, start);
        // Content ends at the nearest closing or opening tag, or at the end of the body when
        // neither follows. In "<value><array><data><value>USB</value>" the outer content is
        // "<array><data>", which is skipped, and the inner one gives "USB".
        std::size_t end = std::min(std::min(next_close, next_open), body.size());
        auto content = body.substr(start, end - start);
        if (content.find("<array>") == std::string_view::npos && content.find("<struct>") == std::string_view::npos)
            r.values.push_back(scalar_text(content));
        // Going on from the next opening tag, not past the closing one, is what reaches values
        // nested in arrays and structs.
        at = next_open;
    }
    return r;
}

std::expected<std::unique_ptr<FlrigLink>, std::string> FlrigLink::connect(std::string_view host,
                                                                          std::uint16_t port,
                                                                          std::chrono::milliseconds timeout) {
    std::unique_ptr<FlrigLink> link(
        new FlrigLink(fmt::format("http://{}:{}/RPC2", text::trim(host), port), timeout));
    // The constructor only stores the address, so this is the first contact and decides whether
    // FLRig is there. An empty list of values is accepted and leaves the name blank.
    auto xcvr = link->call("rig.get_xcvr");
    if (xcvr.kind != FlrigOutcome::Kind::Values) return std::unexpected(xcvr.text);
    if (!xcvr.values.empty()) link->xcvr_ = xcvr.values.front();
    auto modes = link->call("rig.get_modes");
    // The list is not read again later; command() hands it to pick_mode() for each mode change,
    // empty or not.
    if (modes.kind == FlrigOutcome::Kind::Values) link->modes_ = std::move(modes.values);
    return link;
}

std::string FlrigLink::label() const {
    return xcvr_.empty() ? std::string("FLRig") : fmt::format("FLRig · {}", xcvr_);
}

FlrigOutcome FlrigLink::call(std::string_view method, const std::vector<Xv>& params) {
    http::Request req;
    req.method = "POST";
    req.url = url_;
    req.content_type = "text/xml";
    req.body = xmlrpc_call(method, params);
    req.timeout = timeout_;
    auto resp = http::exchange(req);
    FlrigOutcome out;
    if (!resp) {
        out.kind = FlrigOutcome::Kind::Failed;
        out.text = resp.error().text;
        return out;
    }
    if (resp->status < 200 || resp->status > 299) {
        out.kind = FlrigOutcome::Kind::Failed;
        out.text = fmt::format("FLRig: errore HTTP {}", resp->status);
        return out;
    }
    auto reply = xmlrpc_reply(resp->body);
    // A fault comes inside a successful HTTP answer. It is kept apart from Failed so that done()
    // can report a refused command without declaring the link broken.
    if (reply.fault) {
        out.kind = FlrigOutcome::Kind::Rejected;
        out.text = fmt::format("FLRig ha rifiutato {}", method);
        return out;
    }
    // `kind` keeps its default, Values, even when the list is empty, so callers must test for that
    // before taking front().
    out.values = std::move(reply.values);
    return out;
}

std::expected<std::int32_t, std::string> FlrigLink::done(const FlrigOutcome& o) {
    switch (o.kind) {
    case FlrigOutcome::Kind::Values: return 0;
    // The rejection text is dropped here; the caller sees only the code 1.
    case FlrigOutcome::Kind::Rejected: return 1;
    case FlrigOutcome::Kind::Failed: break;
    }
    return std::unexpected(o.text);
}

std::expected<std::optional<std::uint64_t>, std::string> FlrigLink::get_freq() {
    auto o = call("rig.get_vfo");
    // A rejection is an error here, unlike in get_ptt(); a reply without values is only an unknown
    // frequency.
    if (o.kind != FlrigOutcome::Kind::Values) return std::unexpected(o.text);
    if (o.values.empty()) return std::optional<std::uint64_t>{};
    return parse_hz(o.values.front());
}

std::expected<std::string, std::string> FlrigLink::get_mode() {
    auto o = call("rig.get_mode");
    if (o.kind != FlrigOutcome::Kind::Values) return std::unexpected(o.text);
    return o.values.empty() ? std::string() : o.values.front();
}

std::expected<std::optional<bool>, std::string> FlrigLink::get_ptt() {
    auto o = call("rig.get_ptt");
    if (o.kind == FlrigOutcome::Kind::Failed) return std::unexpected(o.text);
    // A fault: an FLRig that cannot tell.
    if (o.kind == FlrigOutcome::Kind::Rejected || o.values.empty()) return std::optional<bool>{};
    return parse_ptt(o.values.front());
}

std::expected<std::int32_t, std::string> FlrigLink::command(const CatCmd& c) {
    if (auto* f = std::get_if<CatCmd::SetFreq>(&c.v))
        return done(call("rig.set_vfo", {Xv{Xv::Double{static_cast<double>(f->hz)}}}));
    if (auto* m = std::get_if<CatCmd::SetMode>(&c.v))
        return done(call("rig.set_mode", {Xv{Xv::Str{pick_mode(modes_, m->mode)}}}));
    if (auto* p = std::get_if<CatCmd::Ptt>(&c.v)) return done(call("rig.set_ptt", {Xv{Xv::I4{p->on ? 1 : 0}}}));
    if (auto* s = std::get_if<CatCmd::Split>(&c.v)) {
        if (!s->tx_hz) return done(call("rig.set_split", {Xv{Xv::I4{0}}}));
        // VFO B is set before split is switched on. If that call fails or is refused, its result
        // is returned at once and split is not enabled on a stale transmit frequency.
        auto b = done(call("rig.set_vfoB", {Xv{Xv::Double{static_cast<double>(*s->tx_hz)}}}));
        if (!b || *b != 0) return b;
        return done(call("rig.set_split", {Xv{Xv::I4{1}}}));
    }
    // Other commands succeed without a call to FLRig.
    return 0;
}

// Unkeys the radio whatever its state and ignores the outcome; the call can block for up to
// timeout_.
void FlrigLink::close() {
    (void)call("rig.set_ptt", {Xv{Xv::I4{0}}});
}

}  // namespace cat
