// WSJT-X message encoding: the message writer, the bounded reader and the
// request parser. Pure code, no sockets.
#include "net/udp.h"

#include <bit>
#include <cmath>
#include <limits>

#include "platform/bytes.h"
#include "platform/text.h"

namespace udp {

namespace {

constexpr std::uint32_t NULL_TEXT = 0xFFFFFFFF;
// Qt counts days by Julian day number, so day 0 of the 1970 count is written as 2440588.
constexpr std::int64_t JULIAN_DAY_OF_1970 = 2440588;

// Builds a number from bytes, high byte first: 00 00 01 02 gives 258. It does not check that b
// fits T; the callers pass exactly sizeof(T) bytes.
template <class T>
T get_be(std::string_view b) {
    T v = 0;
    // Where char is signed, a byte such as 0xFF would widen to all ones without the cast and
    // overwrite the bytes already gathered.
    for (char c : b) v = static_cast<T>((v << 8) | static_cast<unsigned char>(c));
    return v;
}

// Reads the fields in wire order once parse_request has consumed the header. A missing required
// field gives none, as an unknown type does; a missing optional one takes its default. A failed
// read makes the later ones fail too, so all fields after the cut fall back together. Bytes left
// over at the end are ignored.
std::optional<Request> read_body(std::uint32_t type, Reader& r) {
    switch (type) {
    case 3: {  // Clear
        Request::Clear c;
        if (auto w = r.u8()) c.window = *w;
        return Request{c};
    }
    case 4: {  // Reply: the four numbers are needed together, then both texts
        // 4 + 4 + 8 + 4 = 20 bytes: after this check the four reads below cannot come back empty,
        // so they are dereferenced directly.
        if (r.remaining() < 20) return std::nullopt;
        Request::Reply p;
        p.time = *r.u32();
        p.snr = *r.i32();
        p.dt = *r.f64();
        p.df = *r.u32();
        auto mode = r.utf8();
        if (!mode) return std::nullopt;
        auto message = r.utf8();
        if (!message) return std::nullopt;
        p.mode = std::move(*mode);
        p.message = std::move(*message);
        return Request{std::move(p)};
    }
    case 7:
        return Request{Request::Replay{}};
    case 8: {
        Request::HaltTx h;
        h.auto_only = r.boolean().value_or(false);
        return Request{h};
    }
    case 9: {
        auto t = r.utf8();
        if (!t) return std::nullopt;
        Request::FreeText f{std::move(*t), r.boolean().value_or(false)};
        return Request{std::move(f)};
    }
    case 11: {
        auto g = r.utf8();
        if (!g) return std::nullopt;
        return Request{Request::Location{std::move(*g)}};
    }
    case 13: {
        auto call = r.utf8();
        if (!call) return std::nullopt;
        Request::Highlight h;
        h.call = std::move(*call);
        // value_or folds the two empty cases of qcolor, cut short and invalid, into no colour.
        h.background = r.qcolor().value_or(std::nullopt);
        h.foreground = r.qcolor().value_or(std::nullopt);
        h.highlight_last = r.boolean().value_or(false);
        return Request{std::move(h)};
    }
    case 15: {
        auto mode = r.utf8();
        if (!mode) return std::nullopt;
        Request::Configure c;
        c.mode = std::move(*mode);
        // Fields that are not kept must still be consumed, or the next read would start inside
        // them.
        r.skip(4);  // frequency tolerance
        r.utf8();   // sub-mode
        r.skip(1);  // fast mode
        r.skip(4);  // T/R period
        // rx_df stays as constructed both when the field is missing and when it is all ones.
        if (auto df = r.u32(); df && *df != 0xFFFFFFFF) c.rx_df = *df;
        c.dx_call = r.utf8().value_or("");
        c.dx_grid = r.utf8().value_or("");
        c.generate = r.boolean().value_or(false);
        return Request{std::move(c)};
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

Msg::Msg(std::uint32_t type, std::string_view id) {
    buf_.reserve(256);
    u32(MAGIC);
    u32(SCHEMA);
    u32(type);
    utf8(id);
}

void Msg::u8(std::uint8_t v) { buf_.push_back(static_cast<char>(v)); }
void Msg::boolean(bool v) { u8(v ? 1 : 0); }
void Msg::u32(std::uint32_t v) { bytes::put_be(buf_, v); }
void Msg::i32(std::int32_t v) { bytes::put_be(buf_, static_cast<std::uint32_t>(v)); }
void Msg::u64(std::uint64_t v) { bytes::put_be(buf_, v); }
void Msg::f64(double v) { bytes::put_be(buf_, std::bit_cast<std::uint64_t>(v)); }

void Msg::utf8(std::string_view s) {
    // The count 0xFFFFFFFF marks a null text, so a text may have at most 0xFFFFFFFE bytes. An
    // empty text goes out as count 0, not as null.
    if (s.size() >= NULL_TEXT) s = s.substr(0, NULL_TEXT - 1);
    u32(static_cast<std::uint32_t>(s.size()));
    buf_.append(s);
}

void Msg::datetime(double t) {
    // Whole days since 1970 rounded toward minus infinity (NaN counts as day
    // 0); the Julian day number saturates instead of overflowing.
    const auto days = text::sat_cast<std::int64_t>(std::floor(std::floor(t) / 86400.0));
    constexpr auto max_day = std::numeric_limits<std::int64_t>::max();
    const std::int64_t julian = days > max_day - JULIAN_DAY_OF_1970 ? max_day : days + JULIAN_DAY_OF_1970;
    bytes::put_be(buf_, static_cast<std::uint64_t>(julian));
    // Milliseconds since that day's midnight. For t = -1.0, days is -1, so the day is 2440587 and
    // the time 86399000; rounding toward zero would give day 0 and a negative time.
    u32(text::sat_cast<std::uint32_t>((t - static_cast<double>(days) * 86400.0) * 1000.0));
    u8(1);  // Qt::UTC
}

// The first read that does not fit sets short_, and from then on each read fails, even one that
// would fit, so no later field is taken from the wrong place.
std::optional<std::string_view> Reader::take(std::size_t n) {
    // pos_ never passes the end, so the subtraction cannot wrap, while pos_ + n could for a huge
    // n.
    if (short_ || data_.size() - pos_ < n) {
        short_ = true;
        return std::nullopt;
    }
    auto s = data_.substr(pos_, n);
    pos_ += n;
    return s;
}

std::optional<std::uint8_t> Reader::u8() {
    auto b = take(1);
    if (!b) return std::nullopt;
    return static_cast<std::uint8_t>((*b)[0]);
}

std::optional<bool> Reader::boolean() {
    auto v = u8();
    if (!v) return std::nullopt;
    return *v != 0;
}

std::optional<std::uint32_t> Reader::u32() {
    auto b = take(4);
    if (!b) return std::nullopt;
    return get_be<std::uint32_t>(*b);
}

std::optional<std::int32_t> Reader::i32() {
    auto v = u32();
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::uint64_t> Reader::u64() {
    auto b = take(8);
    if (!b) return std::nullopt;
    return get_be<std::uint64_t>(*b);
}

std::optional<double> Reader::f64() {
    auto v = u64();
    if (!v) return std::nullopt;
    return std::bit_cast<double>(*v);
}

std::optional<std::string> Reader::utf8() {
    auto count = u32();
    if (!count) return std::nullopt;
    if (*count == NULL_TEXT) return std::string();
    auto bytes = take(*count);  // the count stays consumed when this comes up short
    if (!bytes) return std::nullopt;
    return text::repair_utf8(*bytes);
}

// The outer optional is empty when fewer than 11 bytes remain, the inner one when the colour is
// invalid.
std::optional<std::optional<Rgb>> Reader::qcolor() {
    if (short_ || data_.size() - pos_ < 11) {
        pos_ = data_.size();
        short_ = true;
        return std::nullopt;
    }
    // spec (1), alpha, red, green, blue (2 each, high byte first), padding (2)
    const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(data_[pos_ + k]); };
    // Each channel has 16 bits and only its high byte is kept: red lies at 3 and 4, so FF 80 reads
    // as 255.
    const std::uint8_t spec = at(0), r = at(3), g = at(5), b = at(7);
    pos_ += 11;
    std::optional<std::optional<Rgb>> out(std::in_place);  // an invalid colour (spec 0) reads as absent
    if (spec != 0) out->emplace(Rgb{r, g, b});
    return out;
}

bool Reader::skip(std::size_t n) {
    if (take(n)) return true;
    pos_ = data_.size();
    return false;
}

bool accepts_id(std::string_view id, std::string_view current) {
    return id.empty() || id == "WSJT-X" || id == ID_PLAIN || id == ID_JTALERT || id == current;
}

std::optional<Request> parse_request(std::string_view datagram, std::string_view current_id) {
    // Three 4-byte numbers make 12 bytes, so the reads of magic, schema and type below always have
    // a value.
    if (datagram.size() < 12) return std::nullopt;
    Reader r(datagram);
    if (*r.u32() != MAGIC) return std::nullopt;
    r.u32();  // schema: requests are taken whatever their schema
    const std::uint32_t type = *r.u32();
    auto id = r.utf8();
    if (!id || !accepts_id(*id, current_id)) return std::nullopt;
    return read_body(type, r);
}

}  // namespace udp
