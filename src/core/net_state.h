// The network services and the settings file's bookkeeping: one group of
// KovApp's record (core/app.h). Written by app_cloudlog.cpp, app_udp.cpp,
// app_jtalert.cpp, app_upkeep.cpp, app_settings.cpp, the frame update and
// the settings window. Window's thread only; the workers reach it through
// their queues and status copies.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/background.h"
#include "core/filework.h"
#include "core/keys.h"
#include "core/records.h"
#include "core/uploads.h"
#include "net/cloudlog.h"
#include "net/pskreporter.h"
#include "net/udp.h"
#include "platform/sock.h"
#include "platform/worker.h"

namespace jtalert {
class Companion;
}

struct NetState {
    ~NetState();  // defined where jtalert::Companion is complete

    cloudlog::EventSender cloud_tx = platform::make_queue<cloudlog::CloudEvent>();  // copied into every Cloudlog request
    cloudlog::EventSender cloud_rx = cloud_tx;  // drained by the frame update (same queue)
    uploads::Scheduler upload_queue;            // log uploads waiting and in flight (at most 3 at once)
    std::vector<cloudlog::StationProfile> profiles;  // last loaded
    std::optional<StatusLine> cloud_status;     // last profile load or key test: success?, text
    std::optional<pskreporter::Reporter> reporter;   // the PSK Reporter worker
    std::string psk_key;                        // "{call}|{grid}|{antenna}" the worker was given
    pskreporter::Status psk_status;             // copy taken every frame
    pskreporter::Options psk_options;           // collector and clocks of the worker (tests: 127.0.0.1)
    std::optional<udp::UdpLink> udp;            // the open WSJT-X UDP link
    bool udp_opening = false;                   // the UDP host's name is being looked up; no link until it answers
    sock::Resolver resolver = sock::resolve;    // name lookups of the UDP link and the forwarding (tests: a stand-in)
    platform::Worker<background::Event> net_jobs{8, std::chrono::milliseconds(200)};  // UDP host lookups, the jt9 probe
    platform::Worker<background::Event> fwd_jobs{32, std::chrono::milliseconds(1000)};  // forwarded records, in order
    udp::UdpConfig udp_applied = keys::default_udp();  // udp_config as udp_apply (or the settings load) last took it
    std::string udp_status_key;                 // key of the last Status sent; "" forces one
    double heartbeat_time = 0;                  // Unix s of the last Heartbeat
    double status_time = 0;                     // Unix s of the last Status
    std::unique_ptr<jtalert::Companion> companion;  // the JTAlert companion process
    std::string jtalert_status;                 // text of the last JTAlert check
    double jtalert_time = 0;                    // Unix s of the last JTAlert check
    bool jtalert_ok = false;                    // the last JTAlert check succeeded (false when inactive)
    std::uint64_t jtalert_gen = 0;              // the check whose file answer counts; moved on when none does
    std::uint64_t companion_gen = 0;            // the companion start whose copy counts; moved on when none does
    bool companion_copying = false;             // the program's copy for the companion is being made on file_jobs
    std::filesystem::path jtalert_program;      // program the companion copies; empty = this executable (tests: a script)
    std::function<std::string()> manual_logo;   // the manual's logo as PNG bytes, made on demand; the window gives it (the core draws no artwork)
    std::string settings_snapshot;              // canonical settings text at the last save
    filework::SettingsWriter settings_writer;   // writes settings.ini off the window's thread
    filework::SettingsWrite settings_write = settings::save;  // how it writes (tests: a slow stand-in)
    std::chrono::milliseconds settings_drain{2000};  // the exit's wait for the writer before it writes itself
    platform::Worker<filework::Event> file_jobs{8, std::chrono::milliseconds(2000)};  // export, manual, JTAlert file, in order
    std::string settings_notice;                // why settings.ini is not written this run; "" = it is
    bool settings_notice_dismissed = false;     // the operator closed its line
    double autosave_time = 0;                   // Unix s of the last autosave comparison
    std::optional<std::filesystem::path> screenshot;  // present in screenshot mode
};
