#include "cat/config.h"

#include <array>

#include <fmt/format.h>

#include "platform/text.h"

namespace cat {
namespace {

constexpr std::array<std::string_view, 7> kBackendKeys = {
    "hamlib", "hamlib_net", "hrd", "dxlab", "flrig", "omnirig1", "omnirig2"};
constexpr std::array<std::string_view, 7> kBackendNames = {
    "Hamlib", "rigctld", "HRD", "Commander", "FLRig", "OmniRig 1", "OmniRig 2"};
constexpr std::array<std::string_view, 4> kPttKeys = {"vox", "cat", "dtr", "rts"};
constexpr std::array<std::string_view, 3> kModeKeys = {"none", "usb", "data"};
constexpr std::array<std::string_view, 3> kSplitKeys = {"none", "rig", "fake"};

template <class E, std::size_t N>
std::string_view at(const std::array<std::string_view, N>& table, E e) {
    auto i = static_cast<std::size_t>(e);
    return i < N ? table[i] : std::string_view{};
}

template <class E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N>& table, std::string_view s) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i] == s) return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

std::string_view key(Backend b) { return at(kBackendKeys, b); }
std::string_view key(PttMethod p) { return at(kPttKeys, p); }
std::string_view key(ModeCtl m) { return at(kModeKeys, m); }
std::string_view key(Split s) { return at(kSplitKeys, s); }
std::string_view short_name(Backend b) { return at(kBackendNames, b); }

std::optional<Backend> backend_from_key(std::string_view s) { return find<Backend>(kBackendKeys, s); }
std::optional<PttMethod> ptt_method_from_key(std::string_view s) {
    return find<PttMethod>(kPttKeys, s);
}
std::optional<ModeCtl> mode_ctl_from_key(std::string_view s) { return find<ModeCtl>(kModeKeys, s); }
std::optional<Split> split_from_key(std::string_view s) { return find<Split>(kSplitKeys, s); }

std::string CatConfig::address() const {
    switch (backend) {
        case Backend::Hamlib: return fmt::format("127.0.0.1:{}", port);
        case Backend::HamlibNet: return fmt::format("{}:{}", text::trim(host), port);
        case Backend::Hrd: return fmt::format("{}:{}", text::trim(hrd_host), hrd_port);
        case Backend::DxLab: return fmt::format("{}:{}", text::trim(dx_host), dx_port);
        case Backend::Flrig: return fmt::format("{}:{}", text::trim(flrig_host), flrig_port);
        case Backend::OmniRig1:
        case Backend::OmniRig2: return {};
    }
    return {};
}

std::string CatConfig::ptt_serial() const {
    auto p = text::trim(ptt_port);
    return p.empty() ? serial : std::string(p);
}

bool CatConfig::other_line_high(bool use_rts) const {
    if (text::trim(ptt_serial()) != text::trim(serial)) return false;
    return (use_rts ? dtr : rts) == 1;
}

}  // namespace cat
