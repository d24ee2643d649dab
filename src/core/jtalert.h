// JTAlert compatibility: the station shows itself to JTAlert as the WSJT-X
// configuration "KOV-QUP" through a WSJT-X style configuration file, a
// process named "wsjtx" (a companion copy of the program that only waits for
// the station to end, or the whole station relaunched as that copy) and the
// UDP client id. JTAlert itself runs on Windows only; elsewhere the same
// files and processes exist and are harmless. running_as_wsjtx,
// relaunch_as_wsjtx, window_title and run_stub run on the main thread before
// the window exists, write_ini on the station's file worker, the rest on the
// window's thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc.h"

namespace jtalert {

/// The values of the configuration file; the caller trims and upper-cases.
struct IniFields {
    std::string call;         ///< own call
    std::string grid;         ///< own locator
    std::string host;         ///< WSJT-X UDP server address
    std::string mode;         ///< "FT8" or "FT4"
    std::uint64_t dial = 0;   ///< dial frequency, Hz
    std::uint16_t port = 0;   ///< WSJT-X UDP server port
    bool accept = false;      ///< the station acts on UDP requests
    bool operator==(const IniFields&) const = default;
};

/// The configuration file's text: "[Configuration]" with MyCall, MyGrid,
/// UDPServer, UDPServerPort, UDPInterface=loopback_0, UDPTTL=1 and
/// AcceptUDPRequests ("true"/"false"), an empty line, "[Common]" with Mode and
/// DialFreq (Hz); line feeds only, one after the last line. A carriage return
/// or line feed inside a value becomes a blank, so no value adds a line.
std::string ini_text(const IniFields& f);

/// Writes ini_text(f) to "WSJT-X - KOV-QUP/WSJT-X - KOV-QUP.ini" under
/// paths::local_data_dir() (the folder made private when missing; the file
/// replaced whole) only when the file's present text differs; its path.
/// Errors: "LOCALAPPDATA non trovata" when none of the local-data variables
/// is set, else the system's error text.
std::expected<std::filesystem::path, std::string> write_ini(const IniFields& f);

/// True when `exe`'s file name without extension, lower-cased, is "wsjtx".
bool is_wsjtx_name(const std::filesystem::path& exe);
/// is_wsjtx_name of the running executable; false when it cannot be read.
bool running_as_wsjtx();

/// The program folder: $KOV_HOME when set, else the running executable's
/// folder (paths::program_dir).
std::optional<std::filesystem::path> home_dir();

/// The up-to-date copy "jtalert/wsjtx" (paths::program_file) beside
/// settings.ini of `program` (empty: the running executable), mode 0755. The
/// copy is made again when it is missing, when either file's size or time
/// cannot be read, when the sizes differ or when `program` is newer; it goes
/// through a temporary file and a rename, because a copy that is running
/// cannot be written over. Errors: "percorso del programma non disponibile",
/// "cartella dati non trovata", the system's error text when the folder
/// cannot be made, "copia di wsjtx non riuscita: {}".
std::expected<std::filesystem::path, std::string> stub_exe(const std::filesystem::path& program = {});

/// The running companion: the copy of stub_exe started with "--jtalert-stub",
/// this process's id and "--rig-name=KOV-QUP", null standard streams, killed
/// when the program ends. Released (destroyed) it is killed and reaped.
class Companion {
public:
    /// Starts it from the copy of `program` (empty: the running executable;
    /// tests give a script). Errors: those of stub_exe, "avvio di wsjtx non
    /// riuscito: {}" (the system's text).
    static std::expected<Companion, std::string> start(const std::filesystem::path& program = {});
    /// Starts it from a copy stub_exe has made. Error: "avvio di wsjtx non
    /// riuscito: {}" (the system's text).
    static std::expected<Companion, std::string> run(const std::filesystem::path& copy);

    /// True while its process has not ended; never waits (an error counts as ended).
    bool alive();
    int pid() const { return child_.pid(); }

private:
    explicit Companion(proc::Child child) : child_(std::move(child)) {}
    proc::Child child_;
};

/// Starts the copy of `program` (empty: the running executable) as a station
/// that outlives this process: `args`, then "--rig-name=KOV-QUP", with
/// KOV_HOME set to home_dir() and the standard streams inherited. Errors:
/// those of stub_exe, "cartella del programma non trovata", "avvio come wsjtx
/// non riuscito: {}".
std::expected<void, std::string> relaunch_as_wsjtx(const std::vector<std::string>& args,
                                                   const std::filesystem::path& program = {});

/// The companion's whole work: returns when the process `pid` has ended; at
/// once when no process has that id (0 and ids above the largest included)
/// or it cannot be watched.
void run_stub(std::uint32_t pid);

/// The window title while running as "wsjtx", as WSJT-X shows it.
std::string_view window_title();

}  // namespace jtalert
