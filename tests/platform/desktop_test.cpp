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

// PATH holds only the test's folder of fake programs while it lives.
class FakePath {
public:
    FakePath() {
        const char* old = std::getenv("PATH");
        if (old) old_ = old;
        ::setenv("PATH", bin_.path().c_str(), 1);
    }
    ~FakePath() {
        if (old_) ::setenv("PATH", old_->c_str(), 1);
        else ::unsetenv("PATH");
    }
    const std::filesystem::path& bin() const { return bin_.path(); }
    // A fake program that records its arguments, one a line, in "<name>.args"
    // and then runs `tail`.
    void add(const std::string& name, const std::string& tail) const {
        auto args = bin_ / (name + ".args");
        // The script's own PATH: the test's PATH holds only the fakes.
        testsupport::write_script(bin_ / name, "PATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" + args.string() + ".part'\nmv '" +
                                                   args.string() + ".part' '" + args.string() + "'\n" + tail);
    }
    std::vector<std::string> args(const std::string& name) const {
        std::vector<std::string> out;
        std::ifstream in(bin_ / (name + ".args"));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    bool ran(const std::string& name) const { return std::filesystem::exists(bin_ / (name + ".args")); }

private:
    testsupport::ScratchDir bin_;
    std::optional<std::string> old_;
};

const desktop::SaveDialog::Filter kAdif{"ADIF", {"adi", "adif"}};

std::optional<std::optional<std::filesystem::path>> answer_of(desktop::SaveDialog& d) {
    std::optional<std::optional<std::filesystem::path>> a;
    testsupport::eventually([&] { return (a = d.poll()).has_value(); });
    return a;
}

}  // namespace

TEST(Desktop, OpenUrlHandsTheAddressToXdgOpenAsOneArgument) {
    FakePath path;
    path.add("xdg-open", "");
    const std::string url = "file:///tmp/Manuale%20KOV.html?lang=en&x=$(id)";
    ASSERT_TRUE(desktop::open_url(url));
    ASSERT_TRUE(testsupport::eventually([&] { return path.ran("xdg-open"); }));
    EXPECT_EQ(path.args("xdg-open"), std::vector<std::string>{url});
}

TEST(Desktop, OpenUrlRefusals) {
    FakePath path;  // no opener at all
    auto none = desktop::open_url("https://example.org/");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Nessun programma per aprire l'indirizzo: installa xdg-utils");
    path.add("xdg-open", "");
    for (const char* bad : {"", "--help"}) {
        auto r = desktop::open_url(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "indirizzo non valido");
    }
}

TEST(Desktop, SaveDialogPrefersZenityAndReturnsTheChosenPath) {
    FakePath path;
    path.add("zenity", "sleep 0.2\necho '/home/op/log finale.adi'\n");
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
    path.add("zenity", "echo $$ > '" + pid_file.string() + "'\nsleep 30\n");
    int pid = 0;
    {
        auto open = desktop::SaveDialog::start("t", "/tmp", "a.adi", kAdif);
        ASSERT_TRUE(open);
        ASSERT_TRUE(testsupport::eventually([&] {
            std::ifstream in(pid_file);
            return static_cast<bool>(in >> pid);
        }));
        EXPECT_FALSE(open->poll());
    }
    EXPECT_NE(::kill(pid, 0), 0);  // killed and reaped
}

TEST(Desktop, SaveDialogWithoutAnyDialogProgram) {
    FakePath path;
    auto d = desktop::SaveDialog::start("t", "/tmp", "a.adi", kAdif);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), "Nessuna finestra di dialogo disponibile: installa zenity o kdialog");
}
