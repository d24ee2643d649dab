#include "core/filework.h"

#include <utility>

namespace filework {

SettingsWriter::SettingsWriter() = default;

std::uint64_t SettingsWriter::hand_over(std::vector<settings::Pair> list, SettingsWrite write) {
    std::uint64_t gen = 0;
    bool post = false;
    {
        std::lock_guard lock(slot_->mutex);
        slot_->text = std::move(list);
        slot_->write = std::move(write);
        // A newer text supersedes the exit's: its own job writes it after any stuck one.
        slot_->final_text.reset();
        gen = ++slot_->gen;
        post = !slot_->queued;
        slot_->queued = true;
    }
    if (post && !jobs_.post([slot = slot_] { return write_next(*slot); })) {
        // No thread: the text is written here, as it was before there was one.
        {
            std::lock_guard lock(slot_->mutex);
            slot_->queued = false;
        }
        if (auto saved = write_next(*slot_)) here_.push_back(std::move(*saved));
    }
    return gen;
}

std::optional<SettingsSaved> SettingsWriter::write_next(Slot& slot) {
    std::optional<std::vector<settings::Pair>> text;
    SettingsWrite write;
    std::uint64_t gen = 0;
    {
        std::lock_guard lock(slot.mutex);
        slot.queued = false;
        text.swap(slot.text);
        write = slot.write;
        gen = slot.gen;
    }
    // Taken back by the exit, which writes it itself.
    if (!text || !write) return std::nullopt;
    SettingsSaved saved{gen, write(*text)};
    std::optional<std::vector<settings::Pair>> again;
    {
        std::lock_guard lock(slot.mutex);
        if (gen > slot.done) {
            slot.done = gen;
            slot.last = saved.done;
        }
        if (slot.final_text) {
            again = slot.final_text;
            write = slot.final_write;
        }
    }
    slot.written.notify_all();
    // The exit wrote a newer text itself while this write was stuck, and
    // this one may have landed over it: the newer text goes back on top.
    if (again) (void)write(*again);
    return saved;
}

void SettingsWriter::save(std::vector<settings::Pair> list, SettingsWrite write) {
    (void)hand_over(std::move(list), std::move(write));
}

std::vector<SettingsSaved> SettingsWriter::take() {
    std::vector<SettingsSaved> out;
    out.swap(here_);
    for (auto& r : jobs_.take())
        if (r) out.push_back(std::move(*r));
    return out;
}

std::expected<void, std::string> SettingsWriter::save_final(std::vector<settings::Pair> list, SettingsWrite write,
                                                            std::chrono::milliseconds bound) {
    const SettingsWrite here = write;
    const std::vector<settings::Pair> text = list;
    const std::uint64_t gen = hand_over(std::move(list), std::move(write));
    {
        std::unique_lock lock(slot_->mutex);
        if (slot_->written.wait_for(lock, bound, [&] { return slot_->done >= gen; }) && slot_->last)
            return *slot_->last;
        // Not written in time: a text still waiting is taken back, so the
        // writer never writes it after this thread has; the write it is
        // stuck on puts this text back once it ends (write_next).
        slot_->text.reset();
        slot_->final_text = text;
        slot_->final_write = here;
    }
    return here(text);
}

}  // namespace filework
