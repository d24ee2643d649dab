/*
 * Holds one constant table that ties each radio control backend to its names, operator help, host
 * and port fields, retry timing and the function that opens its link. A caller picks a row by
 * Backend value and calls its function with the configuration and worker options, getting a
 * Connection or an error. The lookup uses the enum value as an index, so the row order matters and
 * is checked at compile time. A value outside the table gets a row whose connection always fails.
 */
#include "cat/backends.h"

#include <array>

#include "cat/cat.h"
#include "cat/dxlab.h"
#include "cat/flrig.h"
#include "cat/hrd.h"
#include "cat/omnirig.h"
#include "cat/rigctld.h"

namespace cat {
namespace {

using std::chrono::milliseconds;

// The own rigctld and a running one share the host and port fields: the own
// daemon listens on that port too.
constexpr Endpoint kRigctld{&CatConfig::host, &CatConfig::port, "cat_host", "cat_port", 4532};
// The port here is also written out in the help text of the matching row (7809 for HRD), so the
// two must change together.
constexpr Endpoint kHrd{&CatConfig::hrd_host, &CatConfig::hrd_port, "cat_hrd_host", "cat_hrd_port", 7809};
constexpr Endpoint kDxLab{&CatConfig::dx_host, &CatConfig::dx_port, "cat_dx_host", "cat_dx_port", 52002};
constexpr Endpoint kFlrig{&CatConfig::flrig_host, &CatConfig::flrig_port, "cat_flrig_host", "cat_flrig_port", 12345};

// A rigctld just started needs a few seconds before it listens: the two
// rigctld programs are tried every 0.8 s, for about 10 s before the status
// says so. The other programs are already running, or not at all.
constexpr milliseconds kRigctldRetry{800}, kOtherRetry{2000};
// Counted in tries: 12 at 0.8 s is 9.6 s, 2 at 2 s is 4 s.
constexpr std::uint32_t kRigctldQuiet = 12, kOtherQuiet = 2;

constexpr std::string_view kOmniRigHelp =
    "Imposta la radio in OmniRig (Rig 1 o Rig 2): KOV-QUP la comanda attraverso OmniRig, che resta condivisa con gli "
    "altri programmi.";

// Serves both rigctld rows; a read timeout set in the options replaces the 3 seconds.
Connection rigctld_link(const CatConfig& c, const WorkerOptions& o) {
    return rigctld::connect(c, o.read_timeout.value_or(std::chrono::seconds(3)));
}

// A bridge given in the options takes the place of the default one; rig is 1 or 2, as the two
// OmniRig rows pass it.
Connection omnirig_link(int rig, const WorkerOptions& o) {
    return opened(OmniLink::start(rig, o.bridge ? *o.bridge : omnirig::default_bridge()));
}

// Rows stand in Backend order. The OmniRig rows have no host and port, so their endpoint is null
// and must be tested before use. The lambdas capture nothing, which lets the table be constexpr.
constexpr std::array<BackendRow, 7> kRows{{
    {Backend::Hamlib, "hamlib", "Hamlib", "Hamlib (radio sulla porta seriale)", "", &kRigctld, true, kRigctldRetry,
     kRigctldQuiet, rigctld_link},
    {Backend::HamlibNet, "hamlib_net", "rigctld", "Hamlib NET rigctl (rigctld già avviato)",
     "Un rigctld già in esecuzione (anche su un altro computer), per radio condivise con altri programmi.", &kRigctld,
     false, kRigctldRetry, kRigctldQuiet, rigctld_link},
    {Backend::Hrd, "hrd", "HRD", "Ham Radio Deluxe",
     "Apri HRD Rig Control collegato alla radio: KOV-QUP usa il suo server IP (porta 7809), come WSJT-X. Con HRD lo "
     "split funziona come \"Fake It\".",
     &kHrd, false, kOtherRetry, kOtherQuiet,
     [](const CatConfig& c, const WorkerOptions&) { return opened(HrdLink::connect(c.hrd_host, c.hrd_port)); }},
    {Backend::DxLab, "dxlab", "Commander", "DX Lab Suite Commander",
     "Apri DX Lab Commander collegato alla radio e attiva il suo server TCP (porta 52002).", &kDxLab, false,
     kOtherRetry, kOtherQuiet,
     [](const CatConfig& c, const WorkerOptions&) { return opened(DxLink::connect(c.dx_host, c.dx_port)); }},
    {Backend::Flrig, "flrig", "FLRig", "FLRig",
     "Apri FLRig collegato alla radio: KOV-QUP usa il suo server XML-RPC (porta 12345).", &kFlrig, false,
     kOtherRetry, kOtherQuiet,
     [](const CatConfig& c, const WorkerOptions&) { return opened(FlrigLink::connect(c.flrig_host, c.flrig_port)); }},
    {Backend::OmniRig1, "omnirig1", "OmniRig 1", "OmniRig Rig 1", kOmniRigHelp, nullptr, false, kOtherRetry,
     kOtherQuiet, [](const CatConfig&, const WorkerOptions& o) { return omnirig_link(1, o); }},
    {Backend::OmniRig2, "omnirig2", "OmniRig 2", "OmniRig Rig 2", kOmniRigHelp, nullptr, false, kOtherRetry,
     kOtherQuiet, [](const CatConfig&, const WorkerOptions& o) { return omnirig_link(2, o); }},
}};

constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].backend) != i) return false;
    return true;
}
// Swapping the HRD and DxLab rows, for example, would put value 3 at place 2 and stop the build.
static_assert(in_enum_order(), "a row's place is its Backend value");

// Kept out of kRows, so it never shows up in backend_rows(). Its function can be called like the
// others and returns an error.
constexpr BackendRow kUnknown{Backend{0xff}, "", "", "", "", nullptr, false, kOtherRetry, kOtherQuiet,
                              [](const CatConfig&, const WorkerOptions&) -> Connection {
                                  return std::unexpected(std::string("backend sconosciuto"));
                              }};

}  // namespace

std::span<const BackendRow> backend_rows() { return kRows; }

// The bound is tested before indexing: 6 gives the OmniRig 2 row, 7 gives kUnknown, whose backend
// field is 0xff and not the value asked for. The reference stays valid for the whole run.
const BackendRow& row_of(Backend b) {
    const auto i = static_cast<std::size_t>(b);
    return i < kRows.size() ? kRows[i] : kUnknown;
}

}  // namespace cat
