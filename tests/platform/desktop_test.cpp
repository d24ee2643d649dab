/*
 * Checks how the desktop helpers start xdg-open, zenity and kdialog, using small shell scripts in
 * their place. FakePath supplies the scripts and records whether each ran and with which
 * arguments, so no real window opens. A test adds the programs it wants found, starts a dialog and
 * polls it until an answer comes. The answer has two levels: nothing while the dialog is open,
 * then either a path or an empty choice. The scripts must be in place before start, because the
 * choice of program depends on what can be found at that moment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>

#include "fakes/rigctld_peers.h"
#include "fakes/support.h"
#include "platform/desktop.h"

using namespace std::chrono_literals;

namespace {

using testsupport::FakePath;

// The extensions have no dot or star; each dialog program gets them in its own pattern syntax, as
// the argument checks below show.
const desktop::SaveDialog::Filter kAdif{"ADIF", {"adi", "adif"}};

// Polls until the dialog has ended. An empty outer optional means it did not end in time; an empty
// inner one means that it ended without a choice. Callers must check the outer level first.
std::optional<std::optional<std::filesystem::path>> answer_of(desktop::SaveDialog& d) {
    std::optional<std::optional<std::filesystem::path>> a;
    testsupport::eventually([&] { return (a = d.poll()).has_value(); });
    return a;
}

}  // namespace

TEST(Desktop, OpenUrlHandsTheAddressToXdgOpenAsOneArgument) {
    FakePath path;
    path.add("xdg-open", "");
    // The address holds characters that a shell would act on: `&` would split the command and
    // `$(id)` would run a program. It arrives unchanged only if no shell is involved.
    const std::string url = "file:///tmp/Manuale%20KOV.html?lang=en&x=$(id)";
    ASSERT_TRUE(desktop::open_url(url));
    // The opener runs as a separate process, so its arguments can be read only once it has been
    // seen to run.
    ASSERT_TRUE(testsupport::eventually([&] { return path.ran("xdg-open"); }));
    EXPECT_EQ(path.args("xdg-open"), std::vector<std::string>{url});
}

TEST(Desktop, OpenUrlRefusals) {
    FakePath path;  // no opener at all
    auto none = desktop::open_url("https://example.org/");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Nessun programma per aprire l'indirizzo: installa xdg-utils");
    path.add("xdg-open", "");
    // The opener now exists, so the refusal must come from the address itself. "--help" would
    // reach xdg-open as an option, not as something to open.
    for (const char* bad : {"", "--help"}) {
        auto r = desktop::open_url(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "indirizzo non valido");
    }
}

TEST(Desktop, SaveDialogPrefersZenityAndReturnsTheChosenPath) {
    FakePath path;
    // The delay keeps the dialog open for the first polls, and the space in the name checks that
    // the printed line is taken whole, without its line break.
    path.add("zenity", "sleep 0.2\necho '/home/op/log finale.adi'\n");
    // kdialog is present too, so the test shows a preference and not merely the only program
    // available.
    path.add("kdialog", "exit 3\n");
    auto d = desktop::SaveDialog::start("Esporta ADIF", "/home/op/Documents", "kov-qup.adi", kAdif);
    ASSERT_TRUE(d) << d.error();
    auto a = answer_of(*d);
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, "/home/op/log finale.adi");
    EXPECT_EQ(d->poll(), a);  // the answer stays
    EXPECT_FALSE(path.ran("kdialog"));
    EXPECT_EQ(path.args("zenity"),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--title=Esporta ADIF",
                                        "--filename=/home/op/Documents/kov-qup.adi",
                                        "--file-filter=ADIF | *.adi *.adif"}));
}

TEST(Desktop, SaveDialogFallsBackToKdialog) {
    FakePath path;
    path.add("kdialog", "echo /tmp/x.adif\n");
    auto d = desktop::SaveDialog::start("Esporta ADIF", "/srv", "a.adi", kAdif);
    ASSERT_TRUE(d) << d.error();
    auto a = answer_of(*d);
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, "/tmp/x.adif");
    EXPECT_EQ(path.args("kdialog"), (std::vector<std::string>{"--getsavefilename", "/srv/a.adi",
                                                              "ADIF (*.adi *.adif)", "--title", "Esporta ADIF"}));
}

TEST(Desktop, SaveDialogCancelFailureAndOpenState) {
    FakePath path;
    path.add("zenity", "exit 1\n");
    auto cancelled = desktop::SaveDialog::start("t", "/tmp", "a.adi", kAdif);
    ASSERT_TRUE(cancelled);
    auto a = answer_of(*cancelled);
    ASSERT_TRUE(a);
    // The dialog has ended, so the outer level is set, but exit status 1 leaves the path empty.
    EXPECT_FALSE(*a);

    // Printing a path but failing is no choice either.
    path.add("zenity", "echo /tmp/a.adi\nexit 5\n");
    auto failed = desktop::SaveDialog::start("t", "/tmp", "a.adi", kAdif);
    ASSERT_TRUE(failed);
    a = answer_of(*failed);
    ASSERT_TRUE(a);
    EXPECT_FALSE(*a);

    // While it is open, poll answers nothing; closing the handle ends it.
    auto pid_file = path.bin() / "pid";
    // `$$` is the script's own process id. The sleep is far longer than the test needs, so the
    // dialog ends only because its handle is destroyed.
    path.add("zenity", "echo $$ > '" + pid_file.string() + "'\nsleep 30\n");
    int pid = 0;
    {
        auto open = desktop::SaveDialog::start("t", "/tmp", "a.adi", kAdif);
        ASSERT_TRUE(open);
        // The file can exist before the number is in it, so the read is repeated until it
        // succeeds.
        ASSERT_TRUE(testsupport::eventually([&] {
            std::ifstream in(pid_file);
            return static_cast<bool>(in >> pid);
        }));
        EXPECT_FALSE(open->poll());
    }
    // Signal 0 only asks whether the process exists. A killed child that nobody has waited for
    // still exists, so this also checks that it was reaped.
    EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
}

TEST(Desktop, SaveDialogWithoutAnyDialogProgram) {
    FakePath path;
    auto d = desktop::SaveDialog::start("t", "/tmp", "a.adi", kAdif);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "Nessuna finestra di dialogo disponibile: installa zenity o kdialog");
}

// The open dialog shares the save dialog's child; what differs is its
// arguments and that the printed name comes back byte for byte.
TEST(Desktop, OpenDialogArgumentsAndTheNameAsPrinted) {
    FakePath path;
    // printf turns `\377` into the single byte 0xFF, which is never valid in UTF-8 but is allowed
    // in a Linux file name.
    path.add("zenity", "printf '/home/op/hrd\\377log.adi\\n'\n");
    auto z = desktop::OpenDialog::start("File ADIF esportato dal logbook", "/home/op/Documenti", kAdif);
    ASSERT_TRUE(z) << z.error();
    auto a = testsupport::eventually([&] { return z->poll().has_value(); });
    ASSERT_TRUE(a);
    auto got = z->poll();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->string(), std::string("/home/op/hrd\xFFlog.adi"));  // not repaired into another name
    // The folder gets a trailing slash so that zenity opens inside it; without one, the last part
    // would be taken for a file name.
    EXPECT_EQ(path.args("zenity"),
              (std::vector<std::string>{"--file-selection", "--title=File ADIF esportato dal logbook",
                                        "--filename=/home/op/Documenti/", "--file-filter=ADIF | *.adi *.adif"}));

    // From here on only kdialog can be found, although the first FakePath is still alive.
    FakePath only_kde;
    only_kde.add("kdialog", "echo '/srv/log.adif'\n");
    auto k = desktop::OpenDialog::start("t", "/srv", kAdif);
    ASSERT_TRUE(k) << k.error();
    std::optional<std::optional<std::filesystem::path>> ka;
    ASSERT_TRUE(testsupport::eventually([&] { return (ka = k->poll()).has_value(); }));
    ASSERT_TRUE(*ka);
    EXPECT_EQ(**ka, "/srv/log.adif");
    EXPECT_EQ(only_kde.args("kdialog"),
              (std::vector<std::string>{"--getopenfilename", "/srv", "ADIF (*.adi *.adif)", "--title", "t"}));
}

TEST(Desktop, OpenDialogCancelAndNoProgram) {
    FakePath path;
    path.add("zenity", "exit 1\n");
    auto d = desktop::OpenDialog::start("t", "/tmp", kAdif);
    ASSERT_TRUE(d);
    std::optional<std::optional<std::filesystem::path>> a;
    ASSERT_TRUE(testsupport::eventually([&] { return (a = d->poll()).has_value(); }));
    EXPECT_FALSE(*a);

    FakePath none;
    auto missing = desktop::OpenDialog::start("t", "/tmp", kAdif);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Nessuna finestra di dialogo disponibile: installa zenity o kdialog");
}
