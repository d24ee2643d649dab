/*
 * Runs the worker thread behind the station log and the handle that feeds it. Writer::send queues
 * a command; Worker::run takes what is waiting as one batch, passes it to handle, then lets
 * due_work do the timed rewrite, the retries and the side files, and answers come back through
 * poll or wait. The file is described by slots, whose texts lie in the bytes last read or among
 * the texts written since. Load has to come first, because no file is written before it, and a
 * write to the log first checks that the file is still the one last seen.
 */
#include "core/logfile.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "platform/parts.h"
#include "platform/paths.h"
#include "platform/queue.h"

namespace logfile {

namespace fs = std::filesystem;
using logbook::FileState;
using Clock = std::chrono::steady_clock;

// Held by shared_ptr from both the Writer and the thread's lambda, so a worker that was detached
// still finds its queues and its lock alive.
struct Writer::Shared {
    platform::Queue<Cmd> in;
    platform::Queue<Event> out;
    std::mutex done_mutex;
    std::condition_variable done_cv;
    // Guarded by done_mutex; set once, when the worker has returned, and read by the wait in
    // release.
    bool done = false;
    std::chrono::milliseconds drain{20000};
    std::thread thread;
};

namespace {

// The worked-before table of a large log made in parts side by side, then
// joined.
worked::Table table_of(const std::vector<LogEntry>& entries) {
    const std::span<const LogEntry> all(entries);
    // parts[0] is used below whatever the size, so the count has to be at least 1 even for an
    // empty log.
    const std::size_t n = platform::part_count(all.size(), 10000);
    std::vector<worked::Table> parts(n);
    platform::run_parts(n, [&](std::size_t i) {
        // Neighbouring parts share their bound, so each entry falls in exactly one: 25000 entries
        // in 3 parts give 0-8333, 8333-16666 and 16666-25000. Each run writes only its own
        // parts[i], which is why no lock is needed.
        const std::size_t from = all.size() * i / n, to = all.size() * (i + 1) / n;
        parts[i] = worked::merge({}, all.subspan(from, to - from));
    });
    std::size_t calls = 0;
    for (const worked::Table& t : parts) calls += t.size();
    parts[0].reserve(calls);
    for (std::size_t i = 1; i < n; ++i) parts[0].join(parts[i]);
    // An element of a vector is not moved by a plain return; without the std::move the whole table
    // would be copied.
    return std::move(parts[0]);
}

// Two identities may share a hash, so in_file compares the text as well. std::hash promises equal
// results only within one run, so the keys stay in memory and never go into a file.
std::uint64_t key_of(const LogEntry& e) { return std::hash<std::string>{}(logbook::identity(e)); }

// The text must end with exactly "<EOR>": from the 18 characters of "<CALL:5>K1ABC<EOR>" the first
// 13 are kept, then the extra field and a new end mark follow.
std::string unsaved_record(std::string_view text) {
    std::string out(text.substr(0, text.size() - 5));  // before "<EOR>"
    out += logbook::kUnsavedField;
    out += "<EOR>";
    return out;
}

// Lives on the worker thread alone, so its members need no lock; sh_ is the one thing it shares
// with the window's side.
class Worker {
public:
    Worker(std::optional<Files> files, Options opts, Writer::Shared& sh)
        : files_(files.value_or(Files{"kov-qup-log.adi", {}, {}})), has_files_(files.has_value()), opts_(opts), sh_(sh) {}

    void run() {
        for (;;) {
            // An empty result means either that a deadline came or that the queue was closed; the
            // test below tells the two apart, and the loop ends only when the queue is closed and
            // has nothing left.
            auto first = sh_.in.pop_for(next_wait());
            if (!first) {
                if (sh_.in.closed() && sh_.in.size() == 0) break;
                guarded([&] { due_work(false); });
                continue;
            }
            std::vector<Cmd> batch;
            batch.push_back(std::move(*first));
            // Taking everything that waits lets handle put a run of new contacts into one write
            // instead of one write each.
            for (Cmd& c : sh_.in.drain()) batch.push_back(std::move(c));
            guarded([&] {
                handle(batch);
                due_work(false);
            });
        }
        // The release: what was handed over goes out now.
        guarded([&] { due_work(true); });
    }

private:
    // The station's record of one entry in the file.
    struct Slot {
        std::uint64_t id = 0;
        // Offsets into base_ are meaningful only for the reading that made them, so read_log_file
        // clears the slots before it replaces the bytes.
        std::size_t off = 0, len = 0;  // in base_, while own < 0
        std::ptrdiff_t own = -1;       // else index into owned_
    };
    // Serves both pending_ and updates_; told matters only for pending_, where it limits a contact
    // to one failure answer however often the write is retried.
    struct Item {
        LogEntry entry;
        std::string text;
        bool told = false;  // its failure was answered
    };

    // One batch; whatever it throws is told as the file's notice, and the worker goes on.
    template <class F>
    void guarded(F&& f) {
        std::string what;
        try {
            f();
            return;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        const std::string text = fmt::format("Registro {}: errore interno ({})", files_.log.string(), what);
        sh_.out.push(Event{Event::State{state_, logbook::Notice{text, theme::RED}}});
    }

    // The nearer of the two deadlines, or an hour when none is set. With a rewrite due in 400 ms
    // and a retry in 30 s the wait is about 400 ms; a deadline already past gives 1 ms, never zero
    // or less.
    std::chrono::milliseconds next_wait() const {
        auto until = Clock::now() + std::chrono::hours(1);
        if (rewrite_at_) until = std::min(until, *rewrite_at_);
        if (retry_at_) until = std::min(until, *retry_at_);
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        return std::max(left, std::chrono::milliseconds(1));
    }

    // Keeps the order sent while joining neighbouring appends: Append A, Append B, Update A makes
    // one write with A and B, then the update, which finds A either in a slot or still in
    // pending_.
    void handle(std::vector<Cmd>& batch) {
        std::vector<Item> appends;
        auto flush_appends = [&] {
            if (appends.empty()) return;
            // Contacts left from a failed write are already in pending_; the new ones go behind
            // them, so the file receives them oldest first.
            for (Item& a : appends) pending_.push_back(std::move(a));
            appends.clear();
            write_pending();
        };
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Cmd& c = batch[i];
            if (auto* a = std::get_if<Cmd::Append>(&c.v)) {
                appends.push_back(Item{std::move(a->entry), std::move(a->text)});
                continue;
            }
            flush_appends();
            if (std::holds_alternative<Cmd::Load>(c.v)) {
                load();
            } else if (auto* u = std::get_if<Cmd::Update>(&c.v)) {
                update(std::move(u->entry), std::move(u->text));
            } else if (auto* d = std::get_if<Cmd::Drafts>(&c.v)) {
                drafts_ = std::move(d->records);
            } else if (auto* r = std::get_if<Cmd::ReadImport>(&c.v)) {
                // Only the newest reading of a batch is wanted.
                const bool later = std::any_of(batch.begin() + static_cast<std::ptrdiff_t>(i) + 1, batch.end(),
                                               [](const Cmd& n) { return std::holds_alternative<Cmd::ReadImport>(n.v); });
                // A reading passed over for a later one in the same batch gets no Imported event;
                // the gen of the later one is the one answered.
                if (!later) read_import(r->path, r->gen);
            } else if (auto* s = std::get_if<Cmd::Sync>(&c.v)) {
                due_work(true);
                sh_.out.push(Event{Event::Synced{s->n}});
            }
        }
        flush_appends();
    }

    // With `now` the deadlines are ignored. The order matters: flush_updates may turn changes into
    // marks, which write_marks then saves in the same pass, and write_pending runs before
    // write_drafts so that contacts just stored are left out of the drafts file.
    void due_work(bool now) {
        const auto t = Clock::now();
        if (!updates_.empty() && (now || (rewrite_at_ && *rewrite_at_ <= t))) flush_updates();
        if (retry_at_ && (now || *retry_at_ <= t)) {
            // Cleared before the attempt, because a failing write_pending sets the next deadline
            // itself.
            retry_at_.reset();
            if (pending_.empty()) {
                read_only_ = paths::is_read_only(files_.log);  // only a notice to resolve
                if (read_only_) retry_at_ = Clock::now() + opts_.retry;
                tell_state();
            } else {
                write_pending();
            }
        }
        write_marks();
        write_drafts();
    }

    // With read_base_ 2^48 and read_ids_ 3, the ids 2^48 to 2^48+2 are slots 0 to 2 by subtraction
    // alone; other ids go through by_id_. Testing id >= read_base_ first keeps the unsigned
    // subtraction from wrapping.
    std::optional<std::size_t> slot_of(std::uint64_t id) const {
        if (id >= read_base_ && id - read_base_ < read_ids_) return static_cast<std::size_t>(id - read_base_);
        if (auto it = by_id_.find(id); it != by_id_.end()) return it->second;
        return std::nullopt;
    }

    // The view holds only until base_ is replaced or owned_ grows; copy it before adding to
    // owned_.
    std::string_view text_of(const Slot& s) const {
        return s.own >= 0 ? std::string_view(owned_[static_cast<std::size_t>(s.own)])
                          : std::string_view(base_).substr(s.off, s.len);
    }

    // The log's bytes, their entries and the state they allow; ids kept for
    // the contacts the last reading had (matched by identity, in order).
    std::vector<LogEntry> read_log_file(bool again) {
        // A queue for each key, because one identity may stand in the log more than once. If old
        // ids 7 and 9 share a key, the first matching record takes 7, the second 9, and a third
        // keeps its new number. Needs ensure_keys beforehand when `again` is set.
        std::unordered_map<std::uint64_t, std::deque<std::uint64_t>> old_ids;
        if (again)
            for (std::size_t i = 0; i < slots_.size(); ++i) old_ids[keys_.at(i)].push_back(slots_[i].id);
        slots_.clear();
        owned_.clear();
        keys_.clear();
        by_id_.clear();
        read_ids_ = 0;
        base_.clear();
        problem_.clear();
        newline_first_ = false;
        std::vector<LogEntry> entries;
        std::vector<std::uint64_t> keys;
        auto bytes = paths::read_file(files_.log);
        if (!bytes) {
            // The two cases must stay apart: a missing log is created by the next write, an
            // unreadable one is never written.
            state_ = bytes.error().missing ? FileState::Missing : FileState::Unreadable;
            if (!bytes.error().missing) problem_ = bytes.error().text;
        } else {
            // Moved into place before parsing, since the offsets below are measured from
            // base_.data().
            base_ = std::move(*bytes);
            logbook::Loaded got = logbook::read_log(base_);
            state_ = got.state;
            problem_ = std::move(got.problem);
            newline_first_ = got.newline_first;
            entries = std::move(got.entries);
            slots_.reserve(entries.size() + 1024);
            read_base_ = next_id_;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                Slot s;
                s.off = static_cast<std::size_t>(got.texts[i].data() - base_.data());
                s.len = got.texts[i].size();
                // A number is used up even when an old id replaces it just below; the gap is
                // harmless, while handing out a number twice would not be.
                s.id = next_id_++;
                if (again) {
                    const std::uint64_t k = keys.emplace_back(key_of(entries[i]));
                    if (auto it = old_ids.find(k); it != old_ids.end() && !it->second.empty()) {
                        s.id = it->second.front();
                        it->second.pop_front();
                    }
                }
                entries[i].id = s.id;
                // A first reading numbers its records in order: their slot is found without a table.
                if (again)
                    by_id_.emplace(s.id, i);
                else
                    ++read_ids_;
                slots_.push_back(s);
            }
        }
        keys_ = std::move(keys);
        seen_ = paths::stamp(files_.log);
        read_only_ = paths::is_read_only(files_.log);
        if (read_only_) retry_at_ = Clock::now() + opts_.retry;
        // Comes after the ids are set, because a mark moved into updates_ is filed under its
        // entry's id.
        apply_marks(entries);
        return entries;
    }

    // Changes the marks file holds for these entries; in a log that is
    // rewritten they move into the file itself.
    void apply_marks(std::vector<LogEntry>& entries) {
        if (marks_.empty()) return;
        for (LogEntry& e : entries) {
            auto it = marks_.find(logbook::identity(e));
            if (it == marks_.end()) continue;
            logbook::apply_mark(e, it->second);
            // In a log that is not Clean the mark stays in marks_ and is applied again at each
            // reading.
            if (state_ != FileState::Clean) continue;
            updates_[e.id] = Item{e, logbook::record(e, "", "")};
            rewrite_at_ = Clock::now();
            forget_mark(it->first);  // written to the side file after the rewrite, which has it
        }
    }

    void load() {
        loaded_ = true;
        Event::Loaded ev;
        if (!has_files_) {
            state_ = FileState::Unreadable;
            problem_ = "cartella delle impostazioni non trovata";
            drafts_blocked_ = true;
            sh_.out.push(Event{std::move(ev)});
            tell_state();
            return;
        }
        // Marks are read before the log, because read_log_file applies them to the entries it
        // returns.
        if (auto bytes = paths::read_file(files_.marks); bytes)
            for (LogEntry& m : logbook::read_drafts(*bytes).waiting) remember_mark(std::move(m));
        logbook::Drafts drafts;
        if (auto bytes = paths::read_file(files_.drafts); bytes) {
            drafts = logbook::read_drafts(*bytes);
            // Remembered so that write_drafts can tell whether the file would change at all.
            drafts_written_ = std::move(*bytes);
        } else if (!bytes.error().missing) {
            drafts_blocked_ = true;
            ev.drafts_error = fmt::format("Bozze in {} non leggibili ({}): il file resta com'è",
                                          files_.drafts.string(), bytes.error().text);
        }
        ev.entries = read_log_file(false);
        ev.worked = table_of(ev.entries);
        ev.drafts = std::move(drafts.waiting);
        // A contact of the last run that reached the file after all (the run
        // ended before its drafts file was rewritten) is not written twice.
        if (!drafts.unsaved.empty()) ensure_keys();
        for (LogEntry& e : drafts.unsaved) {
            std::string text = logbook::record(e, "", "");
            if (in_file(e, text)) continue;
            e.id = next_id_++;
            ev.unsaved.push_back(e);
            // Counted as told from the start: the Loaded event already lists these contacts as
            // unsaved, so a failed write sends no Stored for them.
            pending_.push_back(Item{std::move(e), std::move(text), true});
        }
        if (!pending_.empty()) write_error_ = "non ancora scritti";
        ev.entries.reserve(ev.entries.size() + 1024);
        // Sent before the write is tried, so that a Stored event never names an id the window has
        // not received yet.
        sh_.out.push(Event{std::move(ev)});
        tell_state();
        if (!pending_.empty()) write_pending();
    }

    // Expects keys_ to be complete. The hash passes over nearly all slots cheaply, and the full
    // text then decides.
    bool in_file(const LogEntry& e, std::string_view text) const {
        const std::uint64_t k = key_of(e);
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (keys_[i] == k && text_of(slots_[i]) == text) return true;
        return false;
    }

    // The file changed under the station: read again and judged as at start.
    // A file that vanished keeps what the station knows of it, and the next
    // write makes it again whole.
    void reload() {
        // A vanished file that had been unreadable is not caught here; it goes on to the full
        // reading like a changed one.
        if (!paths::stamp(files_.log).exists && state_ != FileState::Unreadable) {
            state_ = FileState::Missing;
            seen_ = paths::FileStamp{};
            return;
        }
        // The keys have to be made from the old texts now, since the reading drops them and needs
        // the keys to hand the old ids on.
        ensure_keys();
        Event::Loaded ev;
        ev.again = true;
        ev.entries = read_log_file(true);
        ev.worked = table_of(ev.entries);
        sh_.out.push(Event{std::move(ev)});
        tell_state();
    }

    // Identity hashes of the slots, made when first needed: a start that
    // finds nothing to match never pays for them.
    void ensure_keys() {
        if (keys_.size() == slots_.size()) return;
        keys_.clear();
        keys_.reserve(slots_.size());
        for (const Slot& s : slots_) {
            // A record that yields no entry still gets a key, 0, so that keys_[i] goes on
            // belonging to slots_[i].
            std::uint64_t k = 0;
            logbook::scan_adif(text_of(s), [&](const logbook::Fields& f, std::string_view) {
                if (auto e = logbook::entry_of(f)) k = key_of(*e);
            });
            keys_.push_back(k);
        }
    }

    void check_file() {
        if (!loaded_) return;
        if (paths::stamp(files_.log) != seen_) reload();
    }

    void fail_pending(std::string why) {
        write_error_ = std::move(why);
        for (Item& p : pending_)
            if (!p.told) {
                sh_.out.push(Event{Event::Stored{p.entry.id, write_error_}});
                p.told = true;
            }
        retry_at_ = Clock::now() + opts_.retry;
        tell_state();
    }

    // Holds the standard header and the slots' records only; other text of the file is not carried
    // over. That is why it is used just for a log that is Clean or Missing.
    std::string whole_text() const {
        std::string out(logbook::kFileHeader);
        std::size_t size = out.size();
        // Only an estimate for reserve: len is 0 for appended contacts and stays at the old length
        // for changed ones.
        for (const Slot& s : slots_) size += s.len + 1;
        out.reserve(size + 4096);
        for (const Slot& s : slots_) {
            out += text_of(s);
            out += '\n';
        }
        return out;
    }

    void add_slot(const Item& p) {
        Slot s;
        s.id = p.entry.id;
        s.own = static_cast<std::ptrdiff_t>(owned_.size());
        owned_.push_back(p.text);
        by_id_[s.id] = slots_.size();
        // Extended only while complete; otherwise the sizes differ, or both were empty, and
        // ensure_keys makes them all when they are needed.
        if (!keys_.empty() && keys_.size() == slots_.size()) keys_.push_back(key_of(p.entry));
        slots_.push_back(s);
    }

    void write_pending() {
        if (pending_.empty() || !loaded_) return;
        // May read the log again and so change state_ and newline_first_, hence before anything is
        // composed from them.
        check_file();
        if (state_ == FileState::Unreadable) return fail_pending("il file del registro non è leggibile");
        read_only_ = paths::is_read_only(files_.log);
        if (read_only_) return fail_pending(std::string(paths::kReadOnly));
        std::string data;
        if (state_ == FileState::Missing)
            data = whole_text();  // a new file, or one that vanished: made whole with what it held
        else if (newline_first_)
            data = "\n";
        for (const Item& p : pending_) {
            data += p.text;
            data += '\n';
        }
        std::expected<void, std::string> ok;
        if (state_ == FileState::Missing) {
            (void)paths::make_private_dir(files_.log.parent_path());
            ok = paths::write_atomic(files_.log, data);
        } else {
            ok = paths::append_whole(files_.log, data);
        }
        if (!ok) return fail_pending(ok.error());
        // Slots are added only after the write succeeded; on failure pending_ stays as it was for
        // the retry.
        for (const Item& p : pending_) add_slot(p);
        for (const Item& p : pending_) sh_.out.push(Event{Event::Stored{p.entry.id, std::nullopt}});
        if (state_ == FileState::Missing) state_ = FileState::Clean;
        newline_first_ = false;
        pending_.clear();
        retry_at_.reset();
        write_error_.clear();
        // Without the new stamp the next check_file would take the station's own write for a
        // foreign change and read the whole log again.
        seen_ = paths::stamp(files_.log);
        tell_state();
    }

    // A contact still pending is changed in place and goes out in its new form with the next
    // write. For a stored one the newest change replaces an earlier one still waiting.
    void update(LogEntry entry, std::string text) {
        for (Item& p : pending_)
            if (p.entry.id == entry.id) {
                p.entry = std::move(entry);
                p.text = std::move(text);
                return;
            }
        if (!slot_of(entry.id)) return;  // never handed over: nothing of it is in the file
        const std::uint64_t id = entry.id;
        updates_[id] = Item{std::move(entry), std::move(text)};
        // Counted from the first change and not pushed back by later ones: with a batch time of
        // 1000 ms, changes at 0, 600 and 900 ms share the rewrite at 1000.
        if (!rewrite_at_) rewrite_at_ = Clock::now() + opts_.batch;
    }

    void flush_updates() {
        rewrite_at_.reset();
        // After a reading done here the matched contacts keep their ids, so updates_ still finds
        // them; changes whose record is gone are skipped below.
        check_file();
        const bool rewrite = (state_ == FileState::Clean || state_ == FileState::Missing) && !paths::is_read_only(files_.log);
        if (rewrite) {
            std::vector<std::pair<std::size_t, std::string>> before;
            for (auto& [id, item] : updates_) {
                const auto at = slot_of(id);
                if (!at) continue;
                Slot& s = slots_[*at];
                // A copy, not a view: the push_back below may move the strings, and the old text
                // is needed if the write fails.
                before.emplace_back(*at, std::string(text_of(s)));
                s.own = static_cast<std::ptrdiff_t>(owned_.size());
                owned_.push_back(item.text);
            }
            if (state_ == FileState::Missing) (void)paths::make_private_dir(files_.log.parent_path());
            if (paths::write_atomic(files_.log, whole_text())) {
                updates_.clear();
                state_ = FileState::Clean;
                newline_first_ = false;
                seen_ = paths::stamp(files_.log);
                tell_state();
                return;
            }
            // Not written: the file keeps its old records, the side file the changes.
            for (auto& [i, text] : before) {
                // Puts the old texts back, so that the slots again say what the file really
                // contains.
                slots_[i].own = static_cast<std::ptrdiff_t>(owned_.size());
                owned_.push_back(std::move(text));
            }
        }
        for (auto& [id, item] : updates_)
            if (slot_of(id)) remember_mark(std::move(item.entry));
        updates_.clear();
    }

    void remember_mark(LogEntry e) {
        std::string id = logbook::identity(e);
        // An identity enters the order list once, at its first change; later changes replace the
        // entry and keep its place.
        if (!marks_.contains(id)) marks_order_.push_back(id);
        marks_[std::move(id)] = std::move(e);
        marks_dirty_ = true;
    }

    void forget_mark(const std::string& id) {
        if (marks_.erase(id) == 0) return;
        std::erase(marks_order_, id);
        marks_dirty_ = true;
    }

    void write_marks() {
        if (!marks_dirty_ || !loaded_) return;
        std::vector<std::string> records;
        for (const std::string& id : marks_order_) records.push_back(logbook::mark_record(marks_.at(id)));
        // With no marks left the file is removed rather than left with nothing in it. After a
        // failure marks_dirty_ stays set, and the next due_work tries again.
        const auto ok = records.empty() ? remove_file(files_.marks) : paths::write_atomic(files_.marks, logbook::side_file(records));
        if (ok) marks_dirty_ = false;
    }

    void write_drafts() {
        if (!loaded_ || drafts_blocked_) return;
        std::vector<std::string> records = drafts_;
        for (const Item& p : pending_) records.push_back(unsaved_record(p.text));
        std::string text = records.empty() ? std::string() : logbook::side_file(records);
        // due_work calls this after every batch, so an unchanged text must not touch the disk.
        if (text == drafts_written_) return;
        const auto ok = text.empty() ? remove_file(files_.drafts) : paths::write_atomic(files_.drafts, text);
        if (ok) drafts_written_ = std::move(text);
    }

    static std::expected<void, std::string> remove_file(const fs::path& file) {
        std::error_code ec;
        // A file that does not exist sets no error, so removing it twice counts as success.
        fs::remove(file, ec);
        if (ec) return std::unexpected(ec.message());
        return {};
    }

    void read_import(const fs::path& path, std::uint64_t gen) {
        Event::Imported ev;
        ev.gen = gen;
        std::error_code ec;
        // Taken before the bytes: if the file changes during the reading, the time reported is the
        // older one and a later comparison still shows a difference.
        auto mtime = fs::last_write_time(path, ec);
        if (!ec) ev.mtime = mtime;
        auto bytes = paths::read_file(path);
        if (!bytes)
            ev.read = std::unexpected(bytes.error().text);
        else
            ev.read = worked::read_import(*bytes);
        sh_.out.push(Event{std::move(ev)});
    }

    void tell_state() {
        logbook::FileView v;
        v.state = state_;
        v.problem = problem_;
        v.read_only = read_only_;
        v.unsaved = write_error_.empty() ? 0 : pending_.size();
        v.error = write_error_;
        auto notice = logbook::notice(files_.log, v);
        // Called after almost every step, so an unchanged state and notice are not sent twice; the
        // first call always sends, as told_ is empty.
        if (told_ && told_->first == state_ && told_->second == notice) return;
        told_ = std::pair{state_, notice};
        sh_.out.push(Event{Event::State{state_, std::move(notice)}});
    }

    Files files_;
    bool has_files_ = true;
    Options opts_;
    Writer::Shared& sh_;

    bool loaded_ = false;
    FileState state_ = FileState::NotRead;
    std::string problem_;
    bool read_only_ = false;
    bool newline_first_ = false;
    paths::FileStamp seen_;
    std::string base_;                              // the bytes read last
    std::vector<Slot> slots_;                       // the file's records, in order
    std::vector<std::string> owned_;                // texts written since
    std::vector<std::uint64_t> keys_;               // identity hashes of slots_, when made
    std::unordered_map<std::uint64_t, std::size_t> by_id_;  // slots of the other ids
    std::uint64_t read_base_ = 0;                   // id of slots_[0] after a first reading
    std::size_t read_ids_ = 0;                      // slots numbered read_base_ + index
    // Only ever grows, across readings too, so no two entries are given the same new number.
    std::uint64_t next_id_ = kFileIds;
    std::vector<Item> pending_;                     // contacts not in the file yet, oldest first
    std::string write_error_;                       // why the last write of pending_ failed
    std::unordered_map<std::uint64_t, Item> updates_;  // changed records waiting for the rewrite
    std::optional<Clock::time_point> rewrite_at_;
    std::optional<Clock::time_point> retry_at_;
    std::unordered_map<std::string, LogEntry> marks_;  // identity -> the entry's changes
    // The map has no order of its own; this list gives the side file a steady one and must hold
    // the same identities as marks_.
    std::vector<std::string> marks_order_;
    bool marks_dirty_ = false;
    std::vector<std::string> drafts_;               // the waiting drafts' records
    std::string drafts_written_;                    // the drafts file's text as last read or written
    bool drafts_blocked_ = false;
    std::optional<std::pair<FileState, std::optional<logbook::Notice>>> told_;
};

}  // namespace

std::optional<Files> station_files() {
    auto log = logbook::path();
    if (!log) return std::nullopt;
    return Files{*log, log->parent_path() / logbook::kDraftsFile, log->parent_path() / logbook::kMarksFile};
}

std::expected<Writer, std::string> Writer::start(std::optional<Files> files, Options opts) {
    auto sh = std::make_shared<Shared>();
    sh->drain = opts.drain;
    try {
        sh->thread = std::thread([sh, files = std::move(files), opts]() mutable {
            try {
                // An exception leaving a thread's function would end the program; caught here, it
                // still lets done be set, so release does not wait out its full limit.
                Worker(std::move(files), opts, *sh).run();
            } catch (...) {
            }
            std::lock_guard lock(sh->done_mutex);
            sh->done = true;
            sh->done_cv.notify_all();
        });
    } catch (const std::system_error& e) {
        return std::unexpected(fmt::format("impossibile avviare la scrittura del registro: {}", e.what()));
    }
    return Writer(std::move(sh));
}

Writer::Writer(Writer&& o) noexcept : shared_(std::move(o.shared_)) {}

Writer& Writer::operator=(Writer&& o) noexcept {
    if (this != &o) {
        // The worker held so far is closed and waited for before the new one is taken over, so an
        // assignment may block up to the drain time.
        release();
        shared_ = std::move(o.shared_);
    }
    return *this;
}

Writer::~Writer() { release(); }

void Writer::release() {
    if (!shared_) return;
    // Leaves shared_ empty, so a second release, and send or poll after it, do nothing.
    auto sh = std::move(shared_);
    sh->in.close();
    bool done = false;
    {
        std::unique_lock lock(sh->done_mutex);
        // The predicate also covers a worker that finished before the wait began, whose
        // notification would otherwise be missed.
        done = sh->done_cv.wait_for(lock, sh->drain, [&] { return sh->done; });
    }
    // A worker stuck past the bound (a disk that does not answer) finishes alone.
    if (sh->thread.joinable()) {
        // One of the two has to happen, since destroying a joinable std::thread ends the program.
        // After `done` the join is brief, because the thread has nothing left but to return.
        if (done)
            sh->thread.join();
        else
            sh->thread.detach();
    }
}

void Writer::send(Cmd cmd) {
    if (shared_) shared_->in.push(std::move(cmd));
}

std::optional<Event> Writer::poll() {
    if (!shared_) return std::nullopt;
    return shared_->out.try_pop();
}

std::optional<Event> Writer::wait(std::chrono::milliseconds limit) {
    if (!shared_) return std::nullopt;
    return shared_->out.pop_for(limit);
}

}  // namespace logfile
