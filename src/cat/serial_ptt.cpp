#include "cat/serial_ptt.h"

#include <fmt/format.h>

#include "platform/text.h"

namespace cat {
namespace {

class PortLines final : public PttLines {
public:
    explicit PortLines(serial::Port p) : port_(std::move(p)) {}
    bool set(serial::Line line, bool on) override { return port_.set(line, on); }

private:
    serial::Port port_;
};

}  // namespace

SerialPtt::SerialPtt(std::string port, bool use_rts, std::unique_ptr<PttLines> lines, bool other_high)
    : port_(std::move(port)), use_rts_(use_rts), lines_(std::move(lines)) {
    set(false);
    lines_->set(use_rts_ ? serial::Line::Dtr : serial::Line::Rts, other_high);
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

SerialPtt& SerialPtt::operator=(SerialPtt&& o) noexcept {
    if (this != &o) {
        drop();
        port_ = std::move(o.port_);
        use_rts_ = o.use_rts_;
        lines_ = std::move(o.lines_);
    }
    return *this;
}

SerialPtt::~SerialPtt() { drop(); }

void SerialPtt::drop() {
    if (lines_) set(false);
    lines_.reset();
}

bool SerialPtt::set(bool on) {
    if (!lines_) return false;
    return lines_->set(use_rts_ ? serial::Line::Rts : serial::Line::Dtr, on);
}

}  // namespace cat
