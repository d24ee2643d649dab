/*
 * Checks the values derived from a CatConfig: settings keys, endpoint per backend, PTT serial port
 * and its resting line, polling pause and number texts. The tests fill a config in memory and
 * compare results, so none needs a rig. Case tables carry the edge inputs, and the text after <<
 * names the row that failed. One test swaps the process-wide locale and has to put it back.
 */
#include <gtest/gtest.h>

#include <locale>

#include "cat/backends.h"
#include "cat/cat.h"
#include "cat/config.h"
#include "cat/dxlab.h"
#include "cat/flrig.h"
#include "cat/rig.h"

using cat::Backend;
using cat::CatConfig;
using cat::PttMethod;

TEST(CatConfig, Defaults) {
    CatConfig c;
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.backend, Backend::Hamlib);
    EXPECT_EQ(c.model, 1);
    EXPECT_EQ(c.model_name, "Hamlib Dummy");
    EXPECT_EQ(c.serial, cat::kDefaultSerial);
    EXPECT_EQ(c.baud, 38400u);
    for (auto* h : {&c.host, &c.hrd_host, &c.dx_host, &c.flrig_host}) EXPECT_EQ(*h, "127.0.0.1");
    EXPECT_EQ(c.port, 4532);
    EXPECT_EQ(c.hrd_port, 7809);
    EXPECT_EQ(c.dx_port, 52002);
    EXPECT_EQ(c.flrig_port, 12345);
    EXPECT_EQ(c.poll, 1u);
    EXPECT_EQ(c.mode_ctl, cat::ModeCtl::Usb);
    EXPECT_EQ(c.split, cat::Split::None);
    EXPECT_EQ(c.ptt_method, PttMethod::Vox);
    for (auto v : {c.data_bits, c.stop_bits, c.handshake, c.dtr, c.rts, c.tx_source}) EXPECT_EQ(v, 0);
}

TEST(CatConfig, KeysRoundTripAndAreExact) {
    // The round trip also proves the keys distinct: had two backends shared one, the lookup could
    // give back only one of them. The bound is written by hand, so a new enumerator needs it
    // raised.
    for (int i = 0; i <= 6; ++i) {
        auto b = static_cast<Backend>(i);
        EXPECT_EQ(cat::backend_from_key(cat::key(b)), b);
    }
    for (int i = 0; i <= 3; ++i) {
        auto p = static_cast<PttMethod>(i);
        EXPECT_EQ(cat::ptt_method_from_key(cat::key(p)), p);
    }
    EXPECT_EQ(cat::backend_from_key("hamlib_net"), Backend::HamlibNet);
    for (const char* bad : {"Hamlib", "hamlib ", "", "omnirig3"}) EXPECT_FALSE(cat::backend_from_key(bad)) << bad;
    EXPECT_FALSE(cat::ptt_method_from_key("RTS"));
    EXPECT_EQ(cat::ptt_method_from_key("rts"), PttMethod::Rts);
    for (int i = 0; i <= 2; ++i) {
        auto m = static_cast<cat::ModeCtl>(i);
        auto s = static_cast<cat::Split>(i);
        EXPECT_EQ(cat::mode_ctl_from_key(cat::key(m)), m);
        EXPECT_EQ(cat::split_from_key(cat::key(s)), s);
    }
    EXPECT_EQ(cat::key(cat::ModeCtl::Data), "data");
    EXPECT_EQ(cat::key(cat::Split::Fake), "fake");
    for (const char* bad : {"Data", "usb ", "", "pkt"}) EXPECT_FALSE(cat::mode_ctl_from_key(bad)) << bad;
    for (const char* bad : {"RIG", " fake", "", "split"}) EXPECT_FALSE(cat::split_from_key(bad)) << bad;
    EXPECT_EQ(cat::short_name(Backend::DxLab), "Commander");
    EXPECT_EQ(cat::short_name(Backend::OmniRig2), "OmniRig 2");
}

TEST(CatConfig, AddressOfEachBackend) {
    CatConfig c;
    c.host = " rig.local ";
    c.dx_host = "\tshack ";
    c.port = 4533;
    struct Case { Backend b; const char* want; };
    const Case cases[] = {
        {Backend::Hamlib, "127.0.0.1:4533"},   {Backend::HamlibNet, "rig.local:4533"},
        {Backend::Hrd, "127.0.0.1:7809"},      {Backend::DxLab, "shack:52002"},
        {Backend::Flrig, "127.0.0.1:12345"},   {Backend::OmniRig1, ""},
        {Backend::OmniRig2, ""},
    };
    for (const auto& k : cases) {
        c.backend = k.b;
        EXPECT_EQ(c.address(), k.want) << cat::key(k.b);
    }
}

// A value no settings key gives (a stray cast) reads no row out of bounds:
// no names, no endpoint, and a connection step that fails.
TEST(CatConfig, ValueOutsideTheBackendTable) {
    CatConfig c;
    c.backend = static_cast<Backend>(7);
    EXPECT_EQ(cat::key(c.backend), "");
    EXPECT_EQ(cat::short_name(c.backend), "");
    EXPECT_EQ(c.address(), "");
    EXPECT_EQ(cat::default_port(c.backend), 0);
    auto link = cat::row_of(c.backend).connect(c, {});
    ASSERT_FALSE(link);
    EXPECT_EQ(link.error(), "backend sconosciuto");
}

TEST(CatConfig, PttSerial) {
    CatConfig c;
    c.serial = "/dev/ttyUSB0  ";
    // A port of blanks counts as not set and falls back to the CAT port; one that is set comes
    // back trimmed.
    c.ptt_port = "   ";
    EXPECT_EQ(c.ptt_serial(), "/dev/ttyUSB0  ");  // the CAT port exactly as stored
    c.ptt_port = " /dev/ttyS1";
    EXPECT_EQ(c.ptt_serial(), "/dev/ttyS1");
}

// The PTT port's other line rests high only where the CAT port's settings
// force it high on that same port; everywhere else it rests low.
TEST(CatConfig, OtherLineAtRest) {
    struct Case {
        const char* ptt_port;
        // In the rows below 1 forces a line high, 2 forces it low and 0 leaves it unforced. With
        // use_rts true the other line is DTR, so dtr decides the result; with false, rts does.
        std::uint8_t dtr, rts;
        bool use_rts, high;
    };
    const Case cases[] = {
        {"", 0, 1, false, true},             // DTR keys, RTS forced high on the CAT port
        {" /dev/ttyUSB0 ", 1, 0, true, true}, // the CAT port named again
        {"", 1, 2, false, false},            // RTS forced low
        {"", 0, 0, false, false},            // not forced: low, not as the system left it
        {"", 1, 1, false, true},
        {"/dev/ttyUSB1", 0, 1, false, false}, // another port: the CAT settings do not apply
    };
    for (const auto& c : cases) {
        cat::CatConfig cfg;
        cfg.serial = "/dev/ttyUSB0";
        cfg.ptt_port = c.ptt_port;
        cfg.dtr = c.dtr;
        cfg.rts = c.rts;
        // The int() casts matter: a uint8_t streams as a character, so 0 or 1 would print
        // unreadably.
        EXPECT_EQ(cfg.other_line_high(c.use_rts), c.high) << c.ptt_port << int(c.dtr) << int(c.rts) << c.use_rts;
    }
}

// The period is the setting in seconds, clamped to 1..99, less 300 ms: 2 gives 2000 - 300 = 1700
// ms, 0 counts as 1 and gives 700, 250 counts as 99 and gives 98700.
TEST(CatConfig, PollPeriod) {
    using std::chrono::milliseconds;
    EXPECT_EQ(cat::poll_period(0), milliseconds(700));
    EXPECT_EQ(cat::poll_period(1), milliseconds(700));
    EXPECT_EQ(cat::poll_period(2), milliseconds(1700));
    EXPECT_EQ(cat::poll_period(99), milliseconds(98700));
    EXPECT_EQ(cat::poll_period(250), milliseconds(98700));
}

namespace {
// Decimal comma and "." grouping by threes, as an Italian locale has them.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Grouping strings hold byte values, not digits: \3 means groups of three. A stream using this
    // facet prints 4532 as 4.532.
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST(CatConfig, NumbersIgnoreTheLocale) {
    // The new locale owns the facet and deletes it, so nothing here may free it.
    auto old = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    CatConfig c;
    c.model = 3073;
    c.baud = 115200;
    EXPECT_EQ(c.address(), "127.0.0.1:4532");
    auto args = cat::daemon_args(c);
    EXPECT_EQ(args.at(1), "3073");
    EXPECT_EQ(args.at(9), "115200");
    EXPECT_EQ(cat::dx_khz(14074000), "14074.000");
    EXPECT_EQ(cat::xml_double(14074000.5), "14074000.5");
    // The half hertz is dropped here, while parse_khz() rounds 14074.0005 kHz up to 14074001 in
    // the DX Lab tests.
    EXPECT_EQ(cat::parse_hz("14074000.5"), 14074000u);
    EXPECT_EQ(cat::parse_khz("14074.000"), 14074000u);
    // This line has to be reached: an ASSERT_ above would return early and leave the comma locale
    // on for later tests in the same process.
    std::locale::global(old);
}
