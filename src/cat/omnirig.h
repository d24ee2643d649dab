// OmniRig bridge link: the rig worker's Rig for OmniRig Rig 1 or Rig 2.
// OmniRig only offers COM automation, so the program writes its own small
// PowerShell script (the bridge), runs it as a child and speaks a line
// protocol over the child's standard input and output: one request line, one
// reply line. A reader thread per bridge forwards the output lines to the
// worker over a queue, so every wait has a limit (15 s for the first line,
// 5 s for each reply). Used on the rig worker thread; the reader thread
// touches only the child's output and the queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cat/config.h"
#include "cat/links.h"
#include "cat/rig.h"
#include "platform/proc.h"
#include "platform/queue.h"

namespace cat {

/// The bridge script's text (assets/kov-qup-omnirig.ps1, built in).
std::string_view omnirig_script();

/// The PowerShell executables to try, in order, for a Windows folder
/// `system_root` (SystemRoot; "C:\Windows" when unset): System32's
/// "WindowsPowerShell\v1.0\powershell.exe", then SysWOW64's.
std::vector<std::filesystem::path> powershell_candidates(std::optional<std::string> system_root);

/// The bridge's first line: "OK {rig type}" gives the rig type (every leading
/// "OK" removed, trimmed); any other line the error "OmniRig non disponibile:
/// {}" with the line, every leading "ERR" removed and trimmed.
std::expected<std::string, std::string> omni_first_line(std::string_view line);

/// OmniRig's mode value as a name: exactly one of bits 23..30 set gives "CW",
/// "CW-R", "USB", "LSB", "DATA-U", "DATA-L", "AM" or "FM"; anything else "".
std::string omni_mode_name(std::int64_t value);

/// A status reply ("S {status} {freq} {mode} {status text}") read.
struct OmniStatus {
    std::optional<std::string> problem;   ///< set when the radio is not online (status other than 4)
    std::optional<std::string> mode;      ///< online only: the mode name, "" when unknown
    std::optional<std::uint64_t> freq;    ///< online only, and non-zero
};
/// Reads a status reply. Error "OmniRig: {reply}" when it is not an "S" line
/// of at least four pieces.
std::expected<OmniStatus, std::string> omni_status(std::string_view reply);

/// The reply to "p" ("P {Tx}"): OmniRig's transmit flag 0x00400000 keyed,
/// its receive flag 0x00200000 unkeyed; none for anything else (a bridge
/// that does not know "p" answers "ERR comando").
std::optional<bool> omni_ptt(std::string_view reply);

/// The request line of a command (never Stop): "f {hz}", "m {mode value}",
/// "t 1" / "t 0", "s {tx hz}" or "x".
std::string omni_request(const CatCmd& cmd);

/// Waits of the link.
struct OmniTimeouts {
    std::chrono::milliseconds first_line{15000};  ///< the bridge's "OK"/"ERR" line
    std::chrono::milliseconds reply{5000};        ///< each reply after it
};

/// The open link: a running bridge with its reader thread.
class OmniLink final : public Rig {
public:
    /// Writes the script (private temporary folder, exclusive new file),
    /// tries each bridge program in turn and waits for its first line.
    /// Errors: the file system's text, "PowerShell non trovato", the system's
    /// start error, "OmniRig non risponde", "OmniRig non disponibile: {}"
    /// (the last candidate's error wins).
    static std::expected<std::unique_ptr<OmniLink>, std::string> start(int rig,
                                                                      const omnirig::Bridge& bridge,
                                                                      OmniTimeouts timeouts = {});
    ~OmniLink() override;
    OmniLink(const OmniLink&) = delete;
    OmniLink& operator=(const OmniLink&) = delete;

    /// "OmniRig · {rig type}", or "OmniRig 1" / "OmniRig 2".
    std::string label() const;
    const std::string& rig_type() const { return rig_type_; }
    /// The script file the bridge runs (removed when the link goes).
    const std::filesystem::path& script() const { return script_; }

    /// Writes one request line and waits for its reply: 0 for "OK", 1 for
    /// any other line; "OmniRig non risponde" when none comes in time.
    std::expected<std::int32_t, std::string> ok(std::string_view line);

    /// Sends "g": the dial when the radio is online, and the stored mode and
    /// problem are updated.
    std::expected<std::optional<std::uint64_t>, std::string> get_freq() override;
    /// The mode stored by the last status reply.
    std::expected<std::string, std::string> get_mode() override;
    /// Sends "p": the rig's transmit flag (omni_ptt).
    std::expected<std::optional<bool>, std::string> get_ptt() override;
    std::expected<std::int32_t, std::string> command(const CatCmd& cmd) override;
    std::optional<std::string> problem() const override { return problem_; }
    /// "t 0" (its reply awaited), "q", a short wait, then the bridge is killed.
    void close() override;

private:
    struct Bridge;  // a running bridge process and its reader thread
    OmniLink(int rig, std::unique_ptr<Bridge> bridge, std::filesystem::path script, OmniTimeouts t);
    std::expected<std::string, std::string> request(std::string_view line);

    int rig_;
    std::unique_ptr<Bridge> bridge_;
    std::filesystem::path script_;
    OmniTimeouts timeouts_;
    std::string rig_type_;
    std::string mode_;
    std::optional<std::string> problem_;
};

}  // namespace cat
