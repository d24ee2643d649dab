#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "cat/serial_ptt.h"
#include "fakes/support.h"

using serial::Line;

namespace {

// Every modem-line call SerialPtt makes, in order.
struct Calls {
    std::vector<std::pair<Line, bool>> v;
};

class Recorder final : public cat::PttLines {
public:
    explicit Recorder(Calls& c, bool ok = true) : calls_(c), ok_(ok) {}
    bool set(Line l, bool on) override {
        calls_.v.emplace_back(l, on);
        return ok_;
    }

private:
    Calls& calls_;
    bool ok_;
};

// A pseudo-terminal pair: a real character device without modem lines.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) slave = ::ptsname(master);
    }
    ~Pty() {
        if (master >= 0) ::close(master);
    }
};

}  // namespace

// A tty raises DTR and RTS when it opens: both go to rest at once (the PTT
// line low, the other as asked), and keying then moves the PTT line only.
TEST(SerialPtt, OpensWithBothLinesAtRestAndKeysOnlyTheChosenLine) {
    struct Case { bool rts; Line line, other; bool other_high; };
    for (auto k : {Case{true, Line::Rts, Line::Dtr, false}, Case{false, Line::Dtr, Line::Rts, false},
                   Case{false, Line::Dtr, Line::Rts, true}}) {
        Calls calls;
        {
            auto ptt = cat::SerialPtt::with_lines(" /dev/ttyUSB3 ", k.rts, std::make_unique<Recorder>(calls),
                                                  k.other_high);
            EXPECT_EQ(ptt.port(), "/dev/ttyUSB3");
            EXPECT_TRUE(ptt.set(true));
            // Moving hands the port over without touching the line.
            auto moved = std::move(ptt);
            EXPECT_TRUE(moved.set(false));
            EXPECT_TRUE(moved.set(true));
        }  // released while keyed: the line drops
        using P = std::pair<Line, bool>;
        EXPECT_EQ(calls.v, (std::vector<P>{{k.line, false}, {k.other, k.other_high}, {k.line, true}, {k.line, false},
                                           {k.line, true}, {k.line, false}}))
            << k.rts << k.other_high;
    }
}

TEST(SerialPtt, ReportsARefusedLine) {
    Calls calls;
    auto ptt = cat::SerialPtt::with_lines("x", false, std::make_unique<Recorder>(calls, false));
    EXPECT_FALSE(ptt.set(true));
}

// The PTT line's own calls, counted where the keeper thread can make them too.
class Counter final : public cat::PttLines {
public:
    explicit Counter(std::shared_ptr<std::atomic<int>> raises, std::shared_ptr<std::atomic<int>> drops)
        : raises_(std::move(raises)), drops_(std::move(drops)) {}
    bool set(Line l, bool on) override {
        if (l == Line::Dtr) ++*(on ? raises_ : drops_);
        return true;
    }

private:
    std::shared_ptr<std::atomic<int>> raises_, drops_;
};

// A raised line lapses as the rig worker's PTT does, whoever holds the port:
// at the wish's end, or when the wish is not given again in time. Given again
// while up it only moves that moment; after a lapse it raises the line anew.
TEST(SerialPtt, ARaisedLineLapsesWhenTheWishIsNotGivenAgain) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    auto raises = std::make_shared<std::atomic<int>>(0), drops = std::make_shared<std::atomic<int>>(0);
    auto ptt = cat::SerialPtt::with_lines("/dev/ttyUSB0", false, std::make_unique<Counter>(raises, drops));
    ASSERT_EQ(drops->load(), 1);  // at rest on opening

    // Its end passed: dropped by the keeper, with nobody calling.
    ASSERT_TRUE(ptt.set(cat::CatCmd::Ptt{true, Clock::now() + 300ms}));
    EXPECT_EQ(raises->load(), 1);
    EXPECT_TRUE(testsupport::eventually([&] { return !ptt.raised(); }));
    EXPECT_EQ(drops->load(), 2);

    // No end of its own, given twice and then no more: it lapses kPttFresh
    // after the last one; given again while up, nothing went to the port.
    ASSERT_TRUE(ptt.set(cat::CatCmd::Ptt{true}));
    ASSERT_TRUE(ptt.set(cat::CatCmd::Ptt{true}));
    EXPECT_EQ(raises->load(), 2);
    EXPECT_TRUE(testsupport::eventually([&] { return !ptt.raised(); }));
    EXPECT_EQ(drops->load(), 3);

    // A wish already past its end keys nothing.
    ASSERT_TRUE(ptt.set(cat::CatCmd::Ptt{true, Clock::now() - 1ms}));
    EXPECT_FALSE(ptt.raised());
    EXPECT_EQ(raises->load(), 2);
}

TEST(SerialPtt, OpensARealDeviceExclusively) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    auto first = cat::SerialPtt::open("  " + pty.slave + " ", true);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->port(), pty.slave);
    EXPECT_FALSE(first->set(true));  // a pseudo-terminal has no modem lines

    auto second = cat::SerialPtt::open(pty.slave, false);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().starts_with("impossibile aprire " + pty.slave + " per il PTT ("))
        << second.error();
    EXPECT_TRUE(second.error().ends_with("): è usata da un altro programma?")) << second.error();

    first = std::unexpected(std::string("released"));
    EXPECT_TRUE(cat::SerialPtt::open(pty.slave, false)) << "the port is free again after release";
}

TEST(SerialPtt, RefusesWhatIsNotASerialPort) {
    testsupport::ScratchDir dir;
    std::string file = (dir / "plain").string();
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    for (const std::string& p : {(dir / "missing").string(), file}) {
        auto r = cat::SerialPtt::open(p, false);
        ASSERT_FALSE(r) << p;
        EXPECT_TRUE(r.error().starts_with("impossibile aprire " + p + " per il PTT (")) << r.error();
    }
}
