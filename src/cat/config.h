// Rig-control settings: the one record that says which rig-control program
// the station talks to, the own rigctld's model and serial line, the hosts and
// ports of the network backends, PTT keying, mode control, split and the poll
// period. Plain values, copied whole; any thread. The settings file stores the
// fields under the "cat_*" keys named beside each field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cat {

/// Which rig-control program. Stored as its key; the order is fixed. Each
/// has its row in the backend table (cat/backends.h).
enum class Backend : std::uint8_t {
    Hamlib = 0,     ///< "hamlib": the program's own rigctld on a serial port, reached on 127.0.0.1
    HamlibNet = 1,  ///< "hamlib_net": an already running rigctld at host:port
    Hrd = 2,        ///< "hrd": Ham Radio Deluxe IP server at hrd_host:hrd_port
    DxLab = 3,      ///< "dxlab": DX Lab Commander at dx_host:dx_port
    Flrig = 4,      ///< "flrig": FLRig XML-RPC at flrig_host:flrig_port
    OmniRig1 = 5,   ///< "omnirig1": OmniRig, Rig 1 (through the bridge program)
    OmniRig2 = 6,   ///< "omnirig2": OmniRig, Rig 2
};

/// How the transmitter is keyed.
enum class PttMethod : std::uint8_t {
    Vox = 0,  ///< "vox": the program keys nothing
    Cat = 1,  ///< "cat": PTT commands to the rig backend
    Dtr = 2,  ///< "dtr": the DTR line (the own rigctld's, or a port the station holds)
    Rts = 3,  ///< "rts": the RTS line, likewise
};

/// Whether the station core sets the rig's mode, and to what.
enum class ModeCtl : std::uint8_t {
    None = 0,  ///< "none", label "Non cambiarlo"
    Usb = 1,   ///< "usb", label "USB": sends "USB"
    Data = 2,  ///< "data", label "Dati / Pkt": sends "PKTUSB"
};

/// How split is done.
enum class Split : std::uint8_t {
    None = 0,  ///< "none", label "Nessuno"
    Rig = 1,   ///< "rig", label "Radio": the rig's split, transmit frequency on VFO B
    Fake = 2,  ///< "fake", label "Fake It": the dial is retuned for the transmission
};

/// Settings key of each value ("hamlib", "hamlib_net", ...); a Backend's is its row's.
std::string_view key(Backend b);
std::string_view key(PttMethod p);
std::string_view key(ModeCtl m);
std::string_view key(Split s);

/// The Backend whose key equals `s` exactly (case-sensitive, no trimming).
std::optional<Backend> backend_from_key(std::string_view s);
/// The PttMethod whose key equals `s` exactly ("vox", "cat", "dtr", "rts").
std::optional<PttMethod> ptt_method_from_key(std::string_view s);
/// The ModeCtl whose key equals `s` exactly ("none", "usb", "data").
std::optional<ModeCtl> mode_ctl_from_key(std::string_view s);
/// The Split whose key equals `s` exactly ("none", "rig", "fake").
std::optional<Split> split_from_key(std::string_view s);

/// Short name used in the worker's failure text and the header: "Hamlib",
/// "rigctld", "HRD", "Commander", "FLRig", "OmniRig 1", "OmniRig 2".
std::string_view short_name(Backend b);

/// The fresh value of the port field of `b`'s endpoint, from its row; 0 for
/// a program without one.
std::uint16_t default_port(Backend b);

/// The platform's default CAT serial port: "/dev/ttyUSB0" here, "COM3" on Windows.
#ifdef _WIN32
inline constexpr const char* kDefaultSerial = "COM3";
#else
inline constexpr const char* kDefaultSerial = "/dev/ttyUSB0";
#endif

/// Every rig-control setting. Line codes outside the listed values count as
/// "not set" and give the own rigctld no option.
struct CatConfig {
    bool enabled = false;                  ///< cat_enabled: rig control on
    Backend backend = Backend::Hamlib;     ///< cat_backend
    std::int32_t model = 1;                ///< cat_model: Hamlib model number ("-m")
    std::string model_name = "Hamlib Dummy";  ///< cat_model_name: also the own daemon's label
    std::string serial = kDefaultSerial;   ///< cat_serial: CAT serial port (own rigctld only)
    std::uint32_t baud = 38400;            ///< cat_baud: serial speed, bit/s
    std::uint8_t data_bits = 0;            ///< cat_data_bits: 0 rig default, 7 or 8
    std::uint8_t stop_bits = 0;            ///< cat_stop_bits: 0 rig default, 1 or 2
    std::uint8_t handshake = 0;            ///< cat_handshake: 0 default, 1 none, 2 XON/XOFF, 3 hardware
    std::uint8_t dtr = 0;                  ///< cat_dtr: CAT port's DTR forced: 0 no, 1 high, 2 low
    std::uint8_t rts = 0;                  ///< cat_rts: same for RTS
    // The network programs' endpoints; each port starts at its backend row's default.
    std::string host = "127.0.0.1";        ///< cat_host: host of a running rigctld
    std::uint16_t port = default_port(Backend::HamlibNet);    ///< cat_port: rigctld port (the own daemon's too)
    std::string hrd_host = "127.0.0.1";    ///< cat_hrd_host
    std::uint16_t hrd_port = default_port(Backend::Hrd);      ///< cat_hrd_port
    std::string dx_host = "127.0.0.1";     ///< cat_dx_host
    std::uint16_t dx_port = default_port(Backend::DxLab);     ///< cat_dx_port
    std::string flrig_host = "127.0.0.1";  ///< cat_flrig_host
    std::uint16_t flrig_port = default_port(Backend::Flrig);  ///< cat_flrig_port (XML-RPC over HTTP)
    PttMethod ptt_method = PttMethod::Vox; ///< cat_ptt_method
    std::string ptt_port;                  ///< cat_ptt_port: DTR/RTS port; blank = `serial`
    std::uint8_t tx_source = 0;            ///< cat_tx_source: CAT PTT source: 0 default, 1 rear/data, 2 front/mic
    ModeCtl mode_ctl = ModeCtl::Usb;       ///< cat_mode_ctl
    Split split = Split::None;             ///< cat_split
    std::uint32_t poll = 1;                ///< cat_poll: poll period, s (0 counts as 1, above 99 as 99)

    /// "host:port" of the selected backend's endpoint: "127.0.0.1:{port}" for
    /// Hamlib, the trimmed host and port for the network backends, "" for
    /// OmniRig (no endpoint in its row).
    std::string address() const;
    /// The port a DTR/RTS PTT line uses: `ptt_port` trimmed when not blank,
    /// else `serial` exactly as stored.
    std::string ptt_serial() const;
    /// The rest state of the PTT port's other line (RTS when `use_rts` is
    /// false, else DTR): high only when the PTT port is the CAT port and its
    /// line is forced high there (`dtr`/`rts` 1); otherwise low.
    bool other_line_high(bool use_rts) const;
};

}  // namespace cat
