// PTT on a serial port's DTR or RTS line, for keying that does not go through
// the program's own rigctld. The station core holds at most one, on its GUI
// thread: it opens the port when PTT is first wanted and gives its PTT wish
// every frame. Opening never keys the transmitter: the system raises both DTR
// and RTS when a tty opens, so both are set to rest at once. A raised line
// lapses as the rig worker's PTT does: a keeper thread of its own drops it
// when the wish's end has passed or the wish was not given again in time,
// whatever the GUI thread is doing.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "cat/rig.h"
#include "platform/serial.h"

namespace cat {

/// The modem-line calls SerialPtt makes; the real one is a serial::Port,
/// tests put a recorder here. Called by the owner's thread and the keeper
/// thread, never by both at once.
class PttLines {
public:
    virtual ~PttLines() = default;
    /// Raises or drops a line; false when the system refused.
    virtual bool set(serial::Line line, bool on) = 0;
};

class SerialPtt {
public:
    /// Opens the port named `port` (trimmed; a device path such as
    /// "/dev/ttyUSB0") exclusively, drops the chosen line (RTS when
    /// `use_rts`, else DTR), then sets the other line high when
    /// `other_high`, else drops it too. Error: "impossibile aprire {port}
    /// per il PTT ({system text}): è usata da un altro programma?".
    static std::expected<SerialPtt, std::string> open(std::string_view port, bool use_rts, bool other_high = false);
    /// The same over given lines (tests).
    static SerialPtt with_lines(std::string_view port, bool use_rts, std::unique_ptr<PttLines> lines,
                                bool other_high = false);

    SerialPtt(SerialPtt&&) noexcept;
    SerialPtt& operator=(SerialPtt&& o) noexcept;
    SerialPtt(const SerialPtt&) = delete;
    SerialPtt& operator=(const SerialPtt&) = delete;
    ~SerialPtt();  ///< drops the line, then closes the port

    /// Raises (wish.on) or drops the chosen line. A raised line is dropped
    /// by the keeper at ptt_lapse(wish) unless a later wish moved that on;
    /// a PTT-on given again while the line is up only does that (nothing
    /// goes to the port), and raises it again if it had lapsed. True when
    /// the system accepted the change, or none was needed.
    bool set(const CatCmd::Ptt& wish);
    /// set() with a wish given now and no end of its own.
    bool set(bool on) { return set(CatCmd::Ptt{on}); }
    /// The line is up (as far as the system accepted it).
    bool raised() const;

    const std::string& port() const { return port_; }  ///< the trimmed name, to compare on reopen
    bool use_rts() const { return use_rts_; }

private:
    struct Keeper;
    SerialPtt(std::string port, bool use_rts, std::unique_ptr<PttLines> lines, bool other_high);
    void drop();
    std::string port_;
    bool use_rts_ = false;
    std::unique_ptr<Keeper> keeper_;
};

}  // namespace cat
