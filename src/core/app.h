// KovApp: the one application state of the station. main() creates it, the
// window owns it, and only the window's thread touches it: worker threads
// reach it through the two result queues and the shared records inside the
// handles, copied or drained once per frame. A frame runs in three phases:
// before drawing (worker snapshots, period clock, decoding, transmit,
// upkeep), drawing (src/ui only), after drawing (the actions it asked for).
//
// The one deliberate exception to "one header, one source per module": the
// method bodies live in topic files, src/core/app_*.cpp (app_log.cpp,
// app_worked.cpp, app_cloudlog.cpp, app_jtalert.cpp, ...), each under about
// 600 lines; the rules they apply are pure functions in module namespaces.
//
// Every "now" of the core reads the injected clock (`now()`), so tests run
// whole contacts on a scripted time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_state.h"
#include "core/keys.h"
#include "core/lists.h"
#include "core/log_state.h"
#include "core/net_state.h"
#include "core/qso.h"
#include "core/rig_state.h"
#include "core/tx_clock.h"
#include "core/window_state.h"

/// Unix seconds with fraction (0 before 1970): the clock every "now" reads.
using WallClock = std::function<double()>;

/// The system clock as a WallClock.
double system_now();

class KovApp : public keys::Values,
               public TxClock,
               public Qso,
               public Lists,
               public WindowState,
               public LogState,
               public AudioState,
               public RigState,
               public NetState {
public:
    /// Every field at its start value, before the settings file is applied.
    /// `clock` is read for every "now" (tests script it); `screenshot`
    /// present means screenshot mode: nothing is loaded, saved or sent.
    explicit KovApp(WallClock clock = system_now,
                    std::optional<std::filesystem::path> screenshot = std::nullopt);
    ~KovApp();
    KovApp(const KovApp&) = delete;
    KovApp& operator=(const KovApp&) = delete;

    // ---- Start-up (app_start.cpp)
    /// The station as it starts: the start values, then (outside screenshot
    /// mode) the settings file, the station log and the worked-before file;
    /// the six messages; the receive source (the simulated band with
    /// KOV_DEMO_BAND, else capture on the configured or the default input
    /// device) and the period clock; then the demonstration variables
    /// KOV_SHOW_ABOUT, KOV_SHOW_LOG, KOV_SETTINGS_TAB and, in screenshot mode
    /// only, KOV_DEMO_CAT. Never fails: a step that cannot be done leaves its
    /// defaults and its own toast or status text. The window owns the result.
    static std::unique_ptr<KovApp> start(std::optional<std::filesystem::path> screenshot,
                                         WallClock clock = system_now);
    /// start() with `jtalert_program` as the program the JTAlert companion
    /// copies and runs (empty: this executable); tests give a scratch script.
    static std::unique_ptr<KovApp> start(std::optional<std::filesystem::path> screenshot, WallClock clock,
                                         std::filesystem::path jtalert_program);
    /// start() on the system clock with the audio library still starting
    /// beside the window (`audio`): the capture and the device lists wait
    /// for it frame by frame from the second frame on (audio_start_step),
    /// never blocking the start or the first frame;
    /// in screenshot mode the start waits for it up to 10 s, so the picture
    /// shows the sound card as it is.
    static std::unique_ptr<KovApp> start(std::optional<std::filesystem::path> screenshot, audio::Startup audio,
                                         WallClock clock = system_now);
    /// Shows the settings window on `tab` (0..5, larger values give 0); the
    /// Audio tab (1) reads the device lists anew.
    void open_settings(std::uint8_t tab);

    /// The injected clock, read now.
    double now() const;
    /// The period length: 7.5 s for FT4, else 15 s.
    double period_len() const { return period_s(ft4); }
    /// floor(t / period length).
    std::int64_t period_of(double t) const;

    // ---- Formatting (app_state.cpp)
    /// "{} m" of the current band: "20 m".
    std::string band_name() const;
    /// The current dial frequency, MHz: the rig's dial (or the saved dial
    /// while a "Fake It" retune is pending) when a rig worker exists and
    /// reports a connection and a dial; else the band table's for the mode.
    double dial_mhz() const;
    /// dial_mhz() in whole Hz, rounded.
    std::uint64_t dial_hz() const;
    /// Replaces the toast with (text, now, colour); shown for 5 s.
    void toast(std::string text, Rgba color);

    // ---- Frame engine: the frame without a window. The window calls
    // frame_before(), draws, then frame_after(now); headless callers (tests,
    // benchmarks) call update(), which runs both with nothing between.
    /// One whole frame without drawing.
    void update();
    /// Steps before drawing, in order; returns the frame's `now`.
    double frame_before();
    /// Steps after drawing, with the same `now`.
    void frame_after(double now);
    /// The UTC period clock (app_frame.cpp): with 1..4 periods passed since
    /// `period`, each boundary in turn (the simulated band's decodes, the own
    /// rows and message step of a period whose audio went to playback, then
    /// planning only for the running period below the late-start limit);
    /// after a longer gap or a backward step a resynchronisation that drops
    /// the plan. `period` equals the frame's period afterwards.
    void period_clock(double now);
    /// A transmission begun late in the running period (app_frame.cpp): with
    /// transmitting on, no tune, nothing planned, the running period of the
    /// own parity less than 6 s (FT8) or 2 s (FT4) old and the selected
    /// message not blank, plan_tx decides.
    void late_start(double now);
    /// Leaves the transmitter unkeyed after a frame step failed (app_exit.cpp):
    /// transmit audio, tune carrier and serial line stop (tx_stop_now), PTT
    /// off goes to the rig worker, everything that keys stops (halt_tx),
    /// and the red toast "Errore interno ({what}): trasmissione fermata" is
    /// shown. Never throws; the next frame runs as usual.
    void fail_safe(std::string_view what) noexcept;
    /// The toast's opacity at `now` (app_frame.cpp): none when there is no
    /// toast or it is older than 5 s (then it is removed), else
    /// min((5 − age) / 0.6, 1). The window draws it at that opacity.
    std::optional<float> toast_alpha(double now);
    /// Seconds within which the window asks for its next frame: 0.033, or 0 in screenshot mode (app_shot.cpp).
    double repaint_s() const;
    /// Screenshot mode (app_shot.cpp), the frame's first step: counts the
    /// frame, and once 1200 have passed without a capture sets the exit code 1.
    void shot_frame();
    /// Screenshot mode: the window should capture itself after this frame's
    /// drawing (frame 120, then every multiple of 90); false once the exit code is set.
    bool capture_wanted() const;
    /// Screenshot mode: the window's capture arrived (RGBA, rows top first):
    /// saved as PNG to the screenshot path (its folder made first); returns
    /// the exit code, 0 written or 1 not, also kept for shot_exit(). The
    /// first delivery decides; later ones return the same code unchanged.
    int deliver_capture(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
    /// Screenshot mode: the code the process ends with once decided; the
    /// window ends it (the core never calls exit).
    std::optional<int> shot_exit() const { return shot_code; }
    /// Rig status copy, PTT, split and band follow (app_ptt.cpp).
    void rig_step(double now);
    /// The workers' answers (take_background), Cloudlog lookups, import
    /// watch, JTAlert check, PSK Reporter (app_upkeep.cpp).
    void upkeep(double now);
    /// Decode intake and decode launch (app_passes.cpp).
    void decode_step(double now);
    /// The start's audio, once the library is ready (app_audio.cpp): both
    /// device lists, then capture on the configured input device, or on the
    /// default one when that fails (the settings keep the one chosen), unless
    /// a source was chosen meanwhile. A toast shown before it stays shown:
    /// the start's notices outrank the capture's; the status bar tells the
    /// capture's state anyway. Runs once; nothing while the library starts.
    void audio_start_step();
    /// Transmit audio at an own period's start, tune carrier, output level (app_tx.cpp).
    void tx_audio_step(double now);
    /// Settings autosave (app_upkeep.cpp).
    void autosave(double now);
    /// Transmit marks on the waterfall and the waterfall pause (app_tx.cpp).
    void tx_marks_step(double now);
    /// Receive feed, waterfall image and call labels (app_feed.cpp).
    void feed_step(double now);
    /// WSJT-X UDP heartbeat, status and requests (app_udp_service.cpp).
    void udp_service(double now);
    /// The answers waiting on the Cloudlog queue (app_upkeep.cpp).
    void cloud_answers(double now);
    /// Plans the own period `period` (the clock has already advanced to it;
    /// app_txplan.cpp). Drops callers more than 8 periods old; in Fox mode,
    /// and with double reply while idle and a queued station is not done,
    /// plans from the queue (1..5 Fox streams, 2 for double reply: messages
    /// at TX + 60 Hz each); else sends the selected message, where with
    /// double reply a closing RR73 also gives the first waiting caller of
    /// standard call its report ("{dx} RR73; {caller} <{me}> {report}").
    /// True when something goes on the air: `tx_text` is set, `tx_plan`
    /// holds messages exactly for a queue plan, `tx_kind` says how it was
    /// made. False (a blank message) leaves `tx_text` as it was, `tx_plan`
    /// empty. Nothing else changes here: a queue or merged plan acts (queue
    /// advanced, QSOs logged, the caller made the partner) only in the frame
    /// that hands its audio to playback (settle_plan), so what was logged
    /// went on the air.
    bool plan_tx();
    /// The exit hook: releases every worker and stream in order (the rig
    /// workers waited for, at most 8 s), saves the settings (app_exit.cpp).
    void on_exit();

    // ---- Audio frequencies (app_tx.cpp)
    /// Sets the RX and TX audio frequencies, Hz: the one way either changes
    /// (a click on the waterfall, the fields, a double click, a WSJT-X Reply
    /// or Configure, the settings file, a Fox or Hound mode change). Each is
    /// kept in 100..2950 Hz, an infinite value at the nearer end, a value
    /// that is not a number refused (the old one stays); in Hound mode TX is
    /// at least 1000 Hz (txrules::audio_hz).
    void set_freqs(float rx, float tx);
    /// RX audio frequency, Hz, 100..2950; key rx_freq.
    float rx_freq() const { return keys::Values::rx_freq; }
    /// TX audio frequency, Hz, 100..2950 (1000..2950 as a Hound); key tx_freq.
    float tx_freq() const { return keys::Values::tx_freq; }

    // ---- Transmit and PTT (app_tx.cpp, app_ptt.cpp)
    /// True when the station transmits in the current period (`tx_slot` equals `period`).
    bool transmitting() const;
    /// True when the rig reports its PTT keyed (whoever keyed it), as copied
    /// from the rig worker this frame.
    bool rig_keyed() const { return cat && cat_status.ptt; }
    /// Every stop of the transmitter ("Ferma TX", a UDP Halt Tx, the
    /// fail-safe): transmitting off, the planned or running transmission
    /// dropped, tune and the PTT test off (app_tx.cpp).
    void halt_tx();
    /// Seconds since the start of the current period at `now`.
    double elapsed(double now) const;
    /// The split shift as it stands, Hz (txrules::shift): 0 without split, a
    /// rig worker or a connection.
    float tx_shift() const;
    /// Stops at once what keys the transmitter outside the rig worker: the
    /// transmit audio (VOX keys on it) and the tune carrier go silent, and a
    /// held serial PTT port has its line dropped and is closed
    /// (`serial_ptt_on` false). Sends nothing to the rig and changes neither
    /// the plan nor the switches; the shutdown and a frame that failed call
    /// it before they unkey and release the rig worker.
    void tx_stop_now();

    // ---- What the window's cards ask for (app_actions.cpp): one method for
    // each action that carries a rule or a side effect; a plain setting is
    // bound to its widget straight.
    /// The transmit switch ("Abilita TX" / "TX abilitata"): transmitting
    /// inverted; switching it off drops a transmission of the current period
    /// (one recorded for an earlier period stays).
    void tx_switch();
    /// "■  Ferma TX": everything that keys stops (halt_tx, the PTT test too)
    /// and the toast "Trasmissione fermata" in AMBER, also when nothing was
    /// on the air.
    void tx_stop();
    /// "♪  Tune": the carrier inverted; switching it on drops the planned or
    /// running transmission, switching it off brings none back.
    void tune_toggle();
    /// "Prova PTT": the PTT test inverted.
    void ptt_test_toggle();
    /// True while the window shows the station as transmitting: tune, the
    /// own period planned or running, the PTT test, or the rig reporting PTT.
    bool on_air() const;
    /// The working mode (txrules::mode_change): a new mode empties the queue
    /// (`hounds`; callers stay) and may move TX (set_freqs), with its toast
    /// in ACCENT; the mode already set changes nothing.
    void set_fh_mode(FhMode mode);
    /// "Svuota coda": the Fox or double-reply queue emptied.
    void clear_queue();
    /// Tx1..Tx6 chosen (`index` 0..5): the next message, put on the air at
    /// once where refresh_tx_now allows it at `now`.
    void select_msg(std::size_t index, double now);
    /// The own call and locator as edited: both upper-cased (ASCII letters;
    /// blanks stay, the message builder trims), the messages rebuilt.
    void set_station(std::string call, std::string grid);
    /// The partner's call and locator as edited: both upper-cased, the
    /// messages rebuilt.
    void set_partner(std::string call, std::string grid);
    /// The report to send, dB, kept in -30..30; the messages rebuilt.
    void set_report(std::int32_t db);
    /// The partner card's "Pulisci": partner, locator and report received
    /// emptied, the CQ (Tx6) next, the messages rebuilt.
    void clear_partner();
    /// The waterfall's colours: `palette`, its table, and the image rebuilt;
    /// the palette already set changes nothing.
    void set_palette(dsp::Palette p);
    /// The waterfall's brightness (dB, -12..14) and contrast (0.5..2.5) as
    /// the sliders give them; the image rebuilt.
    void set_wf_levels(float brightness_db, float contrast);
    /// "Pulisci" of the band activity and of the RX-frequency list.
    void clear_activity();
    void clear_rx();
    /// Worked-before questions to Cloudlog on or off; a change ends the
    /// back-off after a failure at once.
    void set_b4_cloudlog(bool on);
    /// Looks for the decoder at `jt9_path` (decoder::find_jt9); `jt9` takes
    /// the result, none when it is not found.
    void find_jt9();

    // ---- Upkeep and the WSJT-X UDP service (app_upkeep.cpp, app_udp_service.cpp)
    /// The Status the service would send at `now` (Unix s): mode, partner,
    /// report, offsets in whole Hz, dial, special mode, transmitting (tune,
    /// or the own period below 13.14 s FT8 / 5.54 s FT4, or the PTT test,
    /// or the rig reporting PTT) and the message on the air then, else the
    /// selected one.
    udp::UdpStatus udp_status(double now) const;
    /// Acts on one request of a WSJT-X client. Reply: the newest listed row
    /// of that text within 2 Hz, else a decode made from the Reply, becomes
    /// `dbl_click` (one already waiting is acted on first). Halt Tx:
    /// transmitting off and, unless auto-only, the planned transmission,
    /// tune and the PTT test too (halt_tx); toast "TX fermata da un altro
    /// programma". Free Text: Tx5, and with send Tx5 selected and
    /// transmitting on. Location: a valid
    /// locator becomes the own one. Highlight: sets or removes the call's
    /// colours. Configure: mode, RX offset, partner (a new one starts a new
    /// QSO), messages rebuilt with Tx1 selected. Clear: the lists of the
    /// window. Replay: the newest 100 decode rows, less own ones, as Decode
    /// messages with new = false.
    void udp_request(udp::Request req);

    // ---- Messages (app_messages.cpp)
    /// Rebuilds the six standard messages from own call, locator, partner and report.
    void gen_msgs();

    // ---- Settings file and UDP link (app_settings.cpp, app_udp.cpp)
    /// Applies settings.ini once at start (never in screenshot mode): the
    /// snapshot is the list with the file's station keys, band, mode,
    /// palette and rig record and every other key at its start value; then
    /// the settings record takes the file's values whole, with what they
    /// start besides: the simulated band reset for FT4, the palette's colour
    /// table, jt9 found, the frequencies through set_freqs, capture on the
    /// devices left to audio_start_step; last the UDP link (udp_apply) and
    /// the rig worker (cat_connect) when enabled, in this order. A file that exists but could not be read
    /// whole (unreadable, or not UTF-8) still gives what could be read, and
    /// keeps `settings_notice`, shown as a red toast: the file stays as it is.
    void load_settings();
    /// The station's settings record: every field a settings key holds.
    const keys::Values& settings_record() const { return *this; }
    /// The 65 (key, value) pairs of the settings file in their fixed order.
    std::vector<settings::Pair> settings_values() const;
    /// Writes the settings list to settings.ini: with `force` (the exit
    /// save) always, else (the autosave) only when its canonical text
    /// differs from `settings_snapshot`, which then takes the new text.
    /// Refused in screenshot mode and while `settings_notice` is set. The
    /// autosave hands the list to `settings_writer` and never waits: true
    /// when handed over, a failure arriving later (take_files) as a red
    /// toast; it is tried again at the next change. The forced save waits
    /// up to `settings_drain` for the writer, then writes on this thread:
    /// true when the file was written, else the red toast.
    bool save_settings(bool force);
    /// Closes the WSJT-X UDP link (its Close goes out) and, when UDP is
    /// enabled and not in screenshot mode, opens a new one from
    /// `udp_config`: a numeric address at once, a host name once `net_jobs`
    /// has looked it up (`udp_opening` meanwhile; the link is simply not
    /// there yet, and a newer udp_apply makes the answer void). An opened
    /// link sends a Heartbeat at once, sets `heartbeat_time` to now and
    /// empties `udp_status_key` so that the next frame sends a Status. An
    /// open failure leaves no link, without a message. Then
    /// jtalert_check(true), again when a looked-up link opens. Never waits.
    void udp_apply();
    /// Takes in what the workers finished (app_background.cpp), called by
    /// upkeep every frame: a looked-up UDP host opens the link it was
    /// looked up for; a forwarded test QSO tells its outcome in a toast
    /// (background::test_toast); a jt9 probe's answer is kept in `mt_probe`.
    void take_background();
    /// Takes in the answers of the file writes (app_files.cpp), called by
    /// upkeep every frame: a settings write that failed, the export's
    /// outcome, the manual's copy (opened once whole) and the JTAlert
    /// configuration file, each told as the synchronous write told it.
    void take_files();

    // ---- Log (app_log.cpp)
    /// A new entry for the current QSO, not stored: the partner, report, band,
    /// mode and power as they stand, ending now; it starts at `qso_start`
    /// when that lies less than 1800 s back, else 60 s before now.
    LogEntry draft_entry() const;
    /// Logs the current QSO (nothing without a partner): refreshes the newest
    /// entry when it has the partner's call, band and mode and ended less than
    /// 900 s ago; else refreshes the newest waiting entry with that call, band
    /// and mode (and sets its end to now); else makes a new entry that waits
    /// at the back of `log_drafts` ("Registra QSO"), or is committed at once
    /// when `prompt_log` is off.
    void log_qso();
    /// Stores an entry with everything that follows a new QSO: call and
    /// locator trimmed and upper-cased, own call and locator taken from the
    /// settings unless the entry has them, an id; appended to `log`, handed
    /// to the file worker to be appended to the file, worked-before table
    /// updated; QSO Logged and Logged ADIF on the UDP link, forwarding,
    /// automatic Cloudlog upload. The toast "QSO con {} registrato nel log"
    /// in GREEN comes with the worker's answer, once the file holds it (a
    /// frame later or so); "QSO con {} tenuto in memoria, non scritto nel
    /// file del registro: {}" in RED when it cannot be written, at once for
    /// log_refusal() or with the answer. False when refused: an empty call
    /// ("Manca il nominativo: QSO non registrato" in RED), and nothing else happens.
    bool commit_log(LogEntry e);
    /// The oldest waiting entry confirmed with the operator's edits: committed
    /// and taken out of `log_drafts`; when refused it stays waiting, edits kept.
    /// True when stored. With nothing waiting, `edited` is committed alone.
    bool confirm_draft(LogEntry edited);
    /// Drops the oldest waiting entry ("Annulla" or the window closed).
    void drop_draft();
    /// Why nothing goes to the log file now, or none: "modalità screenshot",
    /// "registro non ancora letto" (load_log never asked for).
    std::optional<std::string> log_refusal() const;
    /// Hands a change to an entry already in `log` (a repeat's report, an
    /// upload state) to the file worker: batched into a rewrite of the file,
    /// or into the marks file beside a log that is not rewritten. Nothing
    /// while log_refusal() holds: the change stays in memory.
    void store_change(const LogEntry& e);
    /// Starts the file worker (outside screenshot mode) and hands it the
    /// reading of the log and its side files; returns at once with
    /// `log_loading` set. Its answer (log_step, log_settle) puts the entries
    /// before those logged meanwhile, the waiting drafts of the last run
    /// before today's, `log_state`, `log_notice` and the worked-before table
    /// of the log. Start-up calls it outside screenshot mode.
    void load_log();
    /// The frame's log step: takes every answer of the file worker without
    /// waiting (entries read, contacts stored, the file's state and notice,
    /// the worked-before file read), then hands over the waiting drafts when
    /// they changed (once the log was read: the file may hold older ones).
    void log_step();
    /// Waits at most `limit` until the file worker has done everything
    /// handed to it so far (a batched rewrite included) and takes its
    /// answers as log_step does. For the tests, the benchmarks and the exit;
    /// false when the limit passed first.
    bool log_settle(std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// The exit's last log step: the drafts handed over, then the worker
    /// released, which writes what it holds first (bounded).
    void close_log();
    /// The lines of the notices that stay on screen until seen: the log
    /// file's and the settings file's (each until dismissed or resolved),
    /// and "caricamento del registro…" while the log is being read.
    std::vector<NoticeLine> notice_lines() const;
    /// Hides a notice line until its text changes.
    void dismiss_notice(NoticeLine::Which which);
    /// The one-line ADIF record of an entry.
    std::string adif_record(const LogEntry& e) const;
    /// A draft for the "Registra QSO" window when none is waiting.
    void open_log_dialog();
    /// Hands one record to `fwd_jobs`, which looks (`fwd_host` trimmed,
    /// `fwd_port`) up and sends the record unchanged as one UDP datagram to
    /// the first address, IPv4 or IPv6; never waits. A logged QSO's record
    /// goes only with forwarding on and its failures are not told (the
    /// settings' test tells them); the test QSO (`test`) goes with
    /// forwarding off too, and its outcome comes back as a toast
    /// (take_background), a refusal at once. Errors: "inoltro ADIF
    /// disattivato" (off, or screenshot mode), "troppi inoltri in attesa"
    /// (the worker's queue is full).
    std::expected<void, std::string> forward_adif(std::string record, bool test = false);
    /// True when one of the 10 newest entries has exactly `call` and ended less than 180 s before `t`.
    bool recently_logged(std::string_view call, double t) const;
    /// Opens the save dialog for the export ("Esporta il registro in un file
    /// ADIF", in paths::export_dir(), "kov-qup-log-{YYYYMMDD}.adi" of today
    /// UTC); a dialog that cannot start is told in RED. Never waits. Does
    /// nothing while this or the worked-before file's dialog is open: one
    /// dialog at a time.
    void export_adif();
    /// Called every frame: once the export's dialog has returned a file, the
    /// whole log is written there ("{} QSO esportati in {}" in GREEN, or
    /// "Impossibile salvare il log: {}" in RED); a cancel does nothing.
    /// The text is made and written on `file_jobs`; its outcome is told
    /// when it arrives (take_exported, through take_files).
    void export_poll();
    /// Tells an export's outcome with the texts above.
    void take_exported(filework::Exported e);

    // ---- Worked-before (app_worked.cpp)
    /// Hands the reading of the worked-before file to the file worker; its
    /// answer replaces `imported`, `import_status` and `import_mtime` whole
    /// (an answer to an older request is dropped). An empty path empties
    /// `imported` at once ("Nessun file").
    void load_import();
    /// Opens the open-file dialog for the worked-before file ("File ADIF
    /// esportato dal logbook", filter ADIF: adi, adif, in
    /// paths::export_dir()); nothing while it or the export's dialog is
    /// open (one at a time); a dialog that cannot start is
    /// told in RED. Never waits.
    void choose_import();
    /// Called every frame: once the dialog has returned a file, it becomes
    /// `b4_adif_path` and is read (load_import); a cancel does nothing. A
    /// path that is not valid UTF-8 (the settings file could not hold it) is
    /// refused: the imported calls are dropped and `import_status` says why.
    void import_poll();
    /// `log_worked` = the log's calls and bands, rebuilt whole (after old
    /// entries were edited or removed).
    void rebuild_worked();
    /// Adds one new entry to `log_worked`: gives the table rebuild_worked
    /// would give after appending it, at the cost of one insert, so a commit
    /// into a large log need not rebuild.
    void add_worked(const LogEntry& e);
    /// Distinct calls of the log and the worked-before file together; counted
    /// again only after one of the tables was replaced.
    std::size_t worked_calls();
    /// The better of the local answer (the log's and the worked-before
    /// file's tables as one) and the Cloudlog answer for `call` on the current band.
    std::optional<cloudlog::Worked> worked_status(std::string_view call) const;

    // ---- Cloudlog upload (app_cloudlog.cpp)
    /// Queues the upload of the entry with this id (entries of one Fox
    /// planning share an end time, so only the id names one). Without a
    /// server address or API key the amber toast
    /// "Cloudlog: inserisci indirizzo e chiave API nelle Impostazioni" and
    /// nothing more; an unknown id, or one waiting or in flight, does nothing.
    /// At most uploads::kMaxInFlight run at once; the rest wait in order.
    void cloudlog_send(std::uint64_t id);
    /// Queues every entry not yet uploaded (failed or never tried), oldest first.
    void cloudlog_send_pending();
    /// "Carica profili": `cloud_status` becomes (true, "Leggo i profili…")
    /// and the profile load starts on a copy of `cloudlog`; its answer
    /// comes through the Cloudlog queue (cloud_answers).
    void cloudlog_load_profiles();
    /// "Prova collegamento": `cloud_status` becomes (true, "Prova in
    /// corso…") and the key test starts on a copy of `cloudlog`.
    void cloudlog_test();
    /// Records the answer to an upload (events without an entry id are not
    /// uploads and are ignored): the entry with that id gets `cloudlog` = the
    /// success flag, handed to the file worker (store_change); the answer's toast; the
    /// next waiting upload starts. The frame update calls it per event.
    void cloudlog_answer(const cloudlog::CloudEvent& ev);

    // ---- Sequencer and decode intake (app_sequencer.cpp, app_decode.cpp)
    /// Files one period's decodes (`slot` = its period index): a separator
    /// row when the period changes, the band activity, the RX-frequency list,
    /// the waterfall labels and the decode count. Unless `historic`: learnt
    /// locators and PSK Reporter spots (sound card only), one WSJT-X Decode
    /// message each, Cloudlog worked-before questions, and every message for
    /// the operator routed to the sequencer (handle_to_me) or the queue
    /// (`hounds`). The lists are trimmed once at the end.
    void add_decodes(std::vector<Decode> decodes, std::int64_t slot, bool historic);
    /// With double reply on and no Fox or Hound mode: true when a message for
    /// the operator goes to the queue instead of the sequencer (its sender
    /// queued and not done, a 73 from a call logged less than 180 s ago, or a
    /// first call while idle).
    bool routes_to_queue(const DecodeRow& row) const;
    /// Reacts to a message for the operator: keeps a caller while busy with
    /// another station (amber toast), only announces it with automatic
    /// sequencing off (red toast), else answers it: partner, report, the six
    /// messages, the parity opposite to its period and the next message;
    /// logs on RRR/RR73 and 73. `manual` (a double click) also switches
    /// transmitting on and skips the busy and announce cases.
    void handle_to_me(const DecodeRow& row, bool manual);
    /// A double-clicked row or a UDP Reply: moves the RX (and, without "Tieni
    /// ferma", the TX) frequency, answers a message for the operator, else
    /// calls the row's station with Tx1 and transmitting on; a station worked
    /// on this band needs a second double click within 8 s. Own transmissions
    /// are ignored.
    void on_double_click(const DecodeRow& row);
    /// Puts the message now due on the air at once when a transmission of a
    /// single message runs in the current period, `now` (Unix s) lies less
    /// than 6 s (FT8) or 2 s (FT4) into it and the mode is not Fox. A merged
    /// or queue plan is never replaced within its period.
    void refresh_tx_now(double now);

    // ---- Decode passes (app_passes.cpp)
    /// Takes one pass's result in: the error toast (once until a success),
    /// then, unless the band or mode changed since the pass started, the
    /// partner's hashed call completed, the texts already taken in this
    /// period dropped and the rest filed by add_decodes (as history when the
    /// period is older than the one just ended).
    void take_result(DecodeResult r);
    /// Starts the sound card's decode pass that is due at `now`, if any.
    void launch_pass(double now);
    /// FT8 decoder threads for the current jt9: probed once per jt9 path on
    /// `net_jobs`; 0 (one thread) until the probe has answered.
    std::size_t decode_threads();

    // ---- JTAlert, manual (app_jtalert.cpp)
    /// Keeps the JTAlert configuration file and companion up to date (every 5 s, or at once when forced).
    /// The file is written on `file_jobs`: `jtalert_ok` and `jtalert_status`
    /// take its outcome when it arrives (take_ini), unless the companion's
    /// error or a later check has replaced it. The companion's copy of the
    /// program is made there too, and the companion started when it is ready.
    void jtalert_check(bool force);
    /// The JTAlert file's outcome, for the latest check only.
    void take_ini(const filework::IniWritten& w);
    /// The companion's copy made on `file_jobs`: the companion starts from
    /// it, unless JTAlert was switched off or a later start replaced it.
    void take_companion_copy(filework::CompanionCopied c);
    /// Opens the manual in the browser (app_manual.cpp): the program
    /// folder's "Manuale-KOV-QUP.html" when there is one (never rewritten),
    /// else the built-in page written beside settings.ini. Failure: the red
    /// toast "Impossibile aprire il manuale" (": {reason}" when known).
    /// The built-in page is written on `file_jobs` and opened only once
    /// the copy is whole (take_manual, through take_files).
    void open_manual();
    /// Opens the copy just written, or tells why it was not.
    void take_manual(filework::ManualWritten m);
    /// Hands `file` to the system's browser; a failure as the red toast.
    void show_manual(const std::filesystem::path& file);

    // ---- Audio and rig (app_audio.cpp, app_rig.cpp)
    /// Chooses the receive source: the simulated band, the sound card on
    /// `device` (none: the default input device), or nothing. Asking for the
    /// simulated band while it is the source, or for the sound card on the
    /// device it is capturing from, changes nothing; otherwise the running
    /// capture is released first and the waterfall cleared (except when a
    /// sound card fails to open while the simulated band or nothing is the
    /// source). A capture start toasts "Audio: {} ({} Hz)" (device, rate),
    /// empties `rx_ring`, adds the capture separator row and marks the
    /// running period (from the clock and the mode) as decoded, since its
    /// start was not captured; a failure toasts "Scheda audio non
    /// disponibile: {}" in red, and a sound card that was the source gives
    /// way to NoInput. `audio_device` becomes `device` either way (also when
    /// the running capture already is on it), so a card that is switched off
    /// keeps its place in the settings until another device is chosen. A
    /// failure goes through audio_error(). While the audio library is still
    /// starting, a sound card is only noted (`audio_device`, source NoInput)
    /// and the start's audio step opens it.
    void set_source(RxSource source, std::optional<std::string> device);
    /// Releases playback and reopens it on `device` (none: the default output
    /// device): toasts "Uscita TX: {} ({} Hz)", or, through audio_error(),
    /// "Scheda audio TX non disponibile: {} — scegli l'uscita in
    /// Impostazioni > Audio o avvia un server audio" with `audio_out` left
    /// empty. `tx_device` becomes `device` either way; the next transmission
    /// tries it again (also when the library was still starting).
    void set_output(std::optional<std::string> device);
    /// False while the audio library is still starting beside the window
    /// (asked, never waited for): no listing or stream may start then.
    bool audio_ready();
    /// Re-read `input_names` / `output_names` from the sound system; nothing
    /// while the library is still starting (the start reads both).
    void read_input_names();
    void read_output_names();
    /// A sound-card failure: the red toast, and the same text once on the
    /// error stream (not again while it repeats), for whoever started the
    /// station from a terminal.
    void audio_error(std::string text);
    /// Feeds the simulated band's audio for [from, to) (Unix s) to the
    /// waterfall in blocks of at most 3000 samples; less than one sample
    /// (1/12000 s) produces nothing.
    void generate_range(double from, double to);
    /// Rebuilds the simulated activity of the last 36 s before `now` (Unix
    /// s): every period that overlaps them is scheduled, drawn on the
    /// waterfall (from now − 36 at the earliest) and its decodes taken in as
    /// historic. With KOV_DEMO_TX set the last of them shows as the own CQ
    /// (waterfall paused, a "TX  CQ {call} {grid}" mark, no decodes). Then
    /// the running period is scheduled, drawn up to `now`, and `period` and
    /// `sim_time` continue from there.
    void backfill(double now);
    /// Restarts the rig worker with the current settings: the old worker is
    /// released (cat_release; the new one waits for it on its own thread,
    /// never the window's), `cat_status` emptied, rig control switched on
    /// in `cat_config`, `cat_ptt` cleared, and a new
    /// worker started on a copy of `cat_config`; later edits of the link
    /// settings reach it only at the next connection. When the thread cannot
    /// start, `cat_status` carries the error text.
    void cat_connect();
    /// Releases the rig worker, if any, after sending it PTT off and the
    /// restore of a pending "Fake It" retune (`saved_dial`), in this order;
    /// the PTT test ends. Never waits: the worker goes to `cat_reaper`,
    /// carries out what it was sent, and ends there; the next worker waits
    /// for it. `saved_dial` is cleared. The settings window's disconnect uses
    /// it as well.
    void cat_release();
    /// "Scollega": releases the worker (cat_release), switches rig control
    /// off in `cat_config`, leaves `cat_status` empty but for the text
    /// "Radio scollegata" and clears `cat_ptt`.
    void cat_disconnect();
    /// Sets the split mode. Leaving rig split ("Radio" to "Fake It", either
    /// to "Nessuno"; txrules::split_off_needed) makes the split-off due
    /// (`split_off_due`): the frame's rig step sends it in the next frame
    /// when the rig is connected, else once it connects, unless split is
    /// "Radio" again by then.
    void set_split(cat::Split split);
    /// Reads the rig model list ("rigctl -l", killed after 10 s) into
    /// `rig_models` when it was never read. Never waits: the first call
    /// starts the reading on a thread of its own, later calls take its
    /// result once it is there (`rig_models` stays empty until then) and do
    /// nothing after that.
    void load_rig_models();
    /// Moves the station to band index `band` (below 12; others are ignored)
    /// and to FT4 or FT8. The same band and mode change nothing. Otherwise
    /// transmitting and tune stop, the simulated band is reset for the new
    /// mode, the waterfall and its labels are cleared, the WSJT-X clients are
    /// told to clear (when the link is open), the separator "{} MHz  ·  {}
    /// ·  {}" (the current dial, band, mode) is added, and the period clock
    /// restarts: by a back-fill on the simulated band, else by scheduling
    /// the running period. Nothing is sent to the rig.
    void change_band_or_mode(std::size_t band, bool ft4);
    /// With a rig worker: sends the band table's dial (Hz) for the band and
    /// mode, then "USB" or "PKTUSB" unless mode control is off, drops a
    /// pending "Fake It" restore (the dial is set anew) and holds off the
    /// band follow until `now` + 2.5 s. Without a worker: nothing.
    void cat_tune_band(double now);

    // ======================================================================
    // The record: the groups KovApp is made of, each a plain struct in its
    // own header with its fields, start values and writers:
    //   keys::Values (core/keys.h)   settings, one field per settings.ini key;
    //                                replaced whole by load_settings, bound by
    //                                the settings window; its rx_freq and tx_freq
    //                                are hidden by the accessors above and
    //                                written by set_freqs only
    //   TxClock (core/tx_clock.h)    the period clock and the transmit switches
    //   Qso (core/qso.h)             the partner, the messages, the transmit plan
    //   Lists (core/lists.h)         the band's lists and the waterfall display
    //   WindowState (core/window_state.h)  the toast, the open windows, list choices
    //   LogState (core/log_state.h)  the station log and the worked-before questions
    //   AudioState (core/audio_state.h)  sound cards and decoder
    //   RigState (core/rig_state.h)  the rig worker and the PTT line
    //   NetState (core/net_state.h)  UDP, PSK Reporter, Cloudlog, JTAlert, settings file
    // The bases are built in this order and destroyed in reverse: the network
    // workers and the rig go before the log's file worker and the lists.

private:
    std::uint64_t udp_gen = 0;  // counts udp_apply; a lookup answers only the latest
    std::shared_ptr<std::atomic<std::uint64_t>> udp_wanted =
        std::make_shared<std::atomic<std::uint64_t>>(0);  // udp_gen as the lookup jobs read it: older ones skip

    /// What the three start() forms share (app_start.cpp).
    static std::unique_ptr<KovApp> start_with(std::optional<std::filesystem::path> screenshot, WallClock clock,
                                              std::filesystem::path jtalert_program,
                                              std::optional<audio::Startup> audio);
    /// One boundary of the period clock: the end of period `p`, the frame's period being `k` (app_frame.cpp).
    void boundary(std::int64_t p, std::int64_t k, double now);
    /// Starts waiting uploads while fewer than uploads::kMaxInFlight run.
    void start_uploads();
    /// Opens the UDP link of `udp_applied` at `target` (app_udp.cpp): its
    /// Heartbeat at once, a Status due. A bind failure leaves no link.
    void open_udp(const sock::Endpoint& target);
    /// The rig settings PTT keying follows: the running worker's copy
    /// (`cat_started`), else `cat_config` (app_ptt.cpp).
    const cat::CatConfig& keying_config() const;
    /// Builds the mix of the current period's messages and queues it
    /// (app_tx.cpp). A merged or queue plan is made again first, from the
    /// queue and callers as they stand (a decode may have come in since the
    /// boundary), and settled once its audio is handed over.
    void queue_tx_audio(double now);
    /// What the own period would send now, without changing anything
    /// (app_txplan.cpp); none when there is nothing to send.
    std::optional<txplan::PeriodPlan> plan_period() const;
    /// A plan from the queue with at most `streams` messages (1..5); none
    /// when there is no station and the CQ is blank.
    std::optional<txplan::PeriodPlan> queue_plan(std::size_t streams) const;
    /// What a plan does once its audio went to playback: a queue plan
    /// advances the queue and logs its finished stations straight away
    /// (commit_log, comment "Fox" in Fox mode); a merge logs the QSO it
    /// closes (log_qso), makes the caller the partner with its report,
    /// rebuilds the messages with Tx2 next and tells it in a toast.
    void settle_plan(txplan::PeriodPlan plan);
    /// The split or retune at a PTT edge, with a rig worker (app_ptt.cpp).
    void split_on_edge(bool wish, double now);
    /// The frame's PTT wish as the rig worker and the serial line's keeper
    /// take it: given now, with the own period's PTT-off moment as its end (app_ptt.cpp).
    cat::CatCmd::Ptt ptt_given(bool wish, double now) const;
    /// The PTT wish to the rig worker: every frame while on, else only the
    /// change to off (app_ptt.cpp).
    void ptt_to_worker(const cat::CatCmd::Ptt& p);
    /// Gives the station's own serial PTT line the wish (every frame while
    /// on), or releases the port when `keyed_here` is false (app_ptt.cpp).
    void serial_line(const cat::CatCmd::Ptt& given, bool keyed_here);

    // Upkeep (app_upkeep.cpp): lookups started, the import file's time
    // looked at, the PSK Reporter worker kept in step with the settings; a
    // lookup answer; a profile load or key test answer.
    void start_lookups(double now);
    void watch_import(double now);
    void psk_step();
    void take_lookup(const cloudlog::LookupAnswer& a, double now);
    void take_profiles(cloudlog::CloudEvent ev);
    // The log's file worker (app_log.cpp, app_worked.cpp): started on first
    // need; one answer taken; the reading of the log merged in; the drafts
    // handed over when they changed; the worked-before file's table.
    bool start_log_writer();
    void take_log_event(logfile::Event ev);
    void take_loaded(logfile::Event::Loaded l);
    void hand_drafts();
    void set_log_notice(std::optional<logbook::Notice> n);
    void take_import(logfile::Event::Imported im);
    // One request kind each (app_udp_service.cpp).
    void udp_reply(const udp::Request::Reply& r);
    void udp_halt(bool auto_only);
    void udp_free_text(const udp::Request::FreeText& r);
    void udp_location(std::string_view grid);
    void udp_highlight(const udp::Request::Highlight& r);
    void udp_configure(const udp::Request::Configure& r);
    void udp_clear(std::uint8_t window);
    void udp_replay();

    WallClock clock_;
};
