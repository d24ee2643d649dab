// Arbitrary bytes as an ADIF file, as the station's log file and as its side
// files: the reader never fails, a log judged clean is rewritten without a
// change, a log judged fit for appending takes one more record and reads it
// back whole, and each entry's mark names the same contact when read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/logbook.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

LogEntry appended() {
    LogEntry e;
    e.call = "K1ABC";
    e.band = "20 m";
    e.freq_mhz = 14.0755;
    e.time_on = 1735689600;
    e.time_off = 1735689660;
    e.name = "Jos\xc3\xa9";
    e.station_call = "Q1KOV";
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::size_t seen = 0;
    logbook::Scan scan = logbook::scan_adif(bytes, [&](const logbook::Fields& r, std::string_view raw) {
        check(!r.all().empty() && raw.starts_with('<') && raw.size() >= 5);
        ++seen;
    });
    check(seen == logbook::parse_adif(bytes).size());
    check(scan.ends_clean || scan.skipped > 0);

    logbook::Loaded got = logbook::read_log(bytes);
    check(got.problem.empty() == (got.state == logbook::FileState::Clean));
    for (const LogEntry& e : got.entries) {
        check(!e.call.empty());
        const std::string mark[] = {logbook::mark_record(e)};
        const auto marks = logbook::read_drafts(logbook::side_file(mark)).waiting;
        check(marks.size() == 1 && logbook::identity(marks[0]) == logbook::identity(e) &&
              marks[0].cloudlog == e.cloudlog);
    }
    const logbook::Drafts drafts = logbook::read_drafts(bytes);
    for (const LogEntry& d : drafts.unsaved) check(!d.call.empty());

    if (got.state == logbook::FileState::Clean) {
        const std::string again = logbook::file_text(got.entries, "", "");
        logbook::Loaded back = logbook::read_log(again);
        check(back.state == logbook::FileState::Clean && back.entries == got.entries);
    }
    if (got.state != logbook::FileState::Unreadable) {
        const LogEntry e = appended();
        std::string more(bytes);
        if (got.newline_first) more += '\n';
        more += logbook::record(e, "", "") + "\n";
        logbook::Loaded back = logbook::read_log(more);
        check(back.state == got.state && back.entries.size() == got.entries.size() + 1);
        check(back.entries.back() == e);
    }
    return 0;
}
