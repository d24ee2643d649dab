// The whole-file writes the window's thread hands off because a flush to a
// slow or busy disk can take hundreds of milliseconds: settings.ini (the
// newest text wins), the ADIF export, the manual's copy, the JTAlert
// configuration file and the companion's copy of the program. Each runs on a platform::Worker; the frame takes the
// answers in as events (KovApp::take_files). The jobs run on the workers'
// threads, the rest on the window's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/settings.h"
#include "platform/worker.h"

namespace filework {

/// How settings.ini is written: settings::save, unless a test slows it down.
using SettingsWrite = std::function<std::expected<void, std::string>(std::span<const settings::Pair>)>;

/// The answer of one settings write: the save it wrote (its number) and how.
struct SettingsSaved {
    std::uint64_t gen = 0;
    std::expected<void, std::string> done;
};

/// settings.ini's writer. Only the newest text handed over is written: a
/// text still waiting when a newer one comes is replaced, never written
/// after it. One thread writes, in the order of the saves.
class SettingsWriter {
public:
    SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    /// Hands `list` over to be written with `write`; never waits. When no
    /// thread can take it, it is written here instead, and that outcome is
    /// the next answer.
    void save(std::vector<settings::Pair> list, SettingsWrite write);

    /// The answers since the last call, oldest first; never waits.
    std::vector<SettingsSaved> take();

    /// The exit's save: hands `list` over and waits up to `bound` for the
    /// writer to have written it. A writer still busy then (a stuck disk)
    /// leaves the text to this thread, which writes it itself: nothing the
    /// station held is lost. The outcome of this text's write.
    std::expected<void, std::string> save_final(std::vector<settings::Pair> list, SettingsWrite write,
                                                std::chrono::milliseconds bound);

private:
    struct Slot {
        std::mutex mutex;
        std::condition_variable written;  ///< done moved on
        std::optional<std::vector<settings::Pair>> text;  ///< the newest text not yet taken
        SettingsWrite write;              ///< how the waiting text is written
        std::uint64_t gen = 0;            ///< number of the newest save handed over
        std::uint64_t done = 0;           ///< number of the newest save written or failed
        std::optional<std::expected<void, std::string>> last;  ///< outcome of save `done`
        bool queued = false;              ///< a job is waiting that will take `text`
        std::optional<std::vector<settings::Pair>> final_text;  ///< what the exit wrote itself
        SettingsWrite final_write;
    };

    // Hands the text over; its number. Posts a job when none waits.
    std::uint64_t hand_over(std::vector<settings::Pair> list, SettingsWrite write);
    static std::optional<SettingsSaved> write_next(Slot& slot);

    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
    std::vector<SettingsSaved> here_;  ///< answers of saves written on the caller's thread
    platform::Worker<std::optional<SettingsSaved>> jobs_{4, std::chrono::milliseconds(1000)};
};

/// The log written out to a file the operator chose.
struct Exported {
    std::filesystem::path file;
    std::size_t count = 0;  ///< contacts written
    std::expected<void, std::string> done;
};

/// The manual's copy written beside settings.ini, to be opened once whole.
struct ManualWritten {
    std::filesystem::path file;
    std::expected<void, std::string> done;
};

/// The JTAlert configuration file brought up to date.
struct IniWritten {
    std::uint64_t gen = 0;  ///< the check it answers
    std::expected<std::filesystem::path, std::string> done;
};

/// The JTAlert companion's copy of the program brought up to date
/// (jtalert::stub_exe): megabytes to copy when the program is new.
struct CompanionCopied {
    std::uint64_t gen = 0;  ///< the companion start it answers
    std::expected<std::filesystem::path, std::string> copy;
};

struct Event {
    std::variant<Exported, ManualWritten, IniWritten, CompanionCopied> v;
};

}  // namespace filework
