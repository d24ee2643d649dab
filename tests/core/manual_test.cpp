// The built-in manual page (sections, contents, languages) and its file URL.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>


#include <fmt/format.h>

#include "core/app.h"
#include "core/manual.h"
#include "core/records.h"
#include "fakes/rigctld_peers.h"
#include "fakes/support.h"

namespace fs = std::filesystem;

namespace {

// Every piece of `text` between `open` and the next `close`, in order.
std::vector<std::string> between(std::string_view text, std::string_view open, std::string_view close) {
    std::vector<std::string> out;
    // The search resumes after each closing mark, so pieces never overlap, and an opening mark
    // with no closing mark after it ends the scan. For "<b>x</b><b>y" with "<b>" and "</b>", the
    // first piece is "x" (offset 3 to 4), the scan goes on at 8, finds no further "</b>", and the
    // result is just {"x"}.
    for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at)) {
        at += open.size();
        std::size_t end = text.find(close, at);
        if (end == std::string_view::npos) break;
        out.emplace_back(text.substr(at, end - at));
        at = end + close.size();
    }
    return out;
}

// The raw text between the h2 tags of one section in each language, compared as bytes: nothing
// decodes HTML entities or trims blanks.
struct Headings {
    std::string it, en;
};

TEST(ManualPage, SectionsHeadingsAndContentsAgree) {
    const std::string html = manual::page();
    const auto sections = between(html, "<section id=\"", "</section>");
    // The same 23 is expected of the ids, of both sets of headings and of the contents links
    // below, so adding or removing a section means changing all five places.
    ASSERT_EQ(sections.size(), 23u);

    std::vector<std::string> ids;
    std::map<std::string, Headings> by_id;
    std::set<std::string> it_titles, en_titles;
    for (const auto& s : sections) {
        // Each piece starts just after the opening quote of the id attribute, so the id is
        // everything up to the next quote.
        const std::string id = s.substr(0, s.find('"'));
        // The newline is part of the mark: the heading has to stand on the line right after its
        // language's div. A second h2 anywhere else in the section is caught by the count of all
        // headings below.
        const auto it = between(s, "<div class=\"it\">\n<h2>", "</h2>");
        const auto en = between(s, "<div class=\"en\">\n<h2>", "</h2>");
        ASSERT_EQ(it.size(), 1u) << id;
        ASSERT_EQ(en.size(), 1u) << id;
        EXPECT_EQ(between(s, "<h2>", "</h2>").size(), 2u) << id << ": one heading per language";
        EXPECT_FALSE(it[0].empty() || en[0].empty()) << id;
        ids.push_back(id);
        // A repeated id overwrites its earlier entry here while ids still grows, so two sections
        // sharing one anchor would leave by_id with 22 entries.
        by_id[id] = {it[0], en[0]};
        it_titles.insert(it[0]);
        en_titles.insert(en[0]);
    }
    EXPECT_EQ(by_id.size(), 23u) << "anchors are unique";
    EXPECT_EQ(it_titles.size(), 23u) << "Italian headings are unique";
    EXPECT_EQ(en_titles.size(), 23u) << "English headings are unique";

    // The contents link every anchor once, in page order, with both headings;
    // only the Cloudlog entry reads differently.
    const auto links = between(html, "<li><a href=\"#", "</a></li>");
    // Must stop the test on a mismatch: the loop indexes ids by link position, which stays in
    // range only because both lists hold 23.
    ASSERT_EQ(links.size(), 23u);
    std::vector<std::string> differing;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::string id = links[i].substr(0, links[i].find('"'));
        EXPECT_EQ(id, ids[i]);
        const auto it = between(links[i], "<span class=\"it\">", "</span>");
        const auto en = between(links[i], "<span class=\"en\">", "</span>");
        ASSERT_EQ(it.size(), 1u);
        ASSERT_EQ(en.size(), 1u);
        // An href that matches no section gets an empty entry from operator[], so it counts as
        // differing too and shows up in the list checked after the loop.
        if (it[0] != by_id[id].it || en[0] != by_id[id].en) {
            differing.push_back(id);
            EXPECT_EQ(it[0], "Cloudlog / Wavelog");
            EXPECT_EQ(en[0], "Cloudlog / Wavelog");
        }
    }
    // The checks inside the loop would pass unseen if no entry differed; this one demands that
    // exactly one does, and which.
    EXPECT_EQ(differing, std::vector<std::string>{"cloudlog"});

    EXPECT_EQ(ids.front(), "intro");
    EXPECT_EQ(by_id["intro"].it, "Cos'è KOV-QUP");
    EXPECT_EQ(by_id["novita"].en, "What's in this version");
    EXPECT_EQ(ids.back(), "limiti");
}

TEST(ManualPage, LanguagesThemeAndLogoPlace) {
    const std::string html = manual::page();
    // These are plain substrings, not patterns: "lang=(it|en)" has to occur in the page's script
    // letter for letter, and a change of spacing in the style rules fails the test as well.
    for (std::string_view want : {"<title>KOV-QUP — Manuale d'uso</title>", "<meta charset=\"utf-8\">",
                                  ">Italiano</button>", ">English</button>", "\"kov-qup-lang\"", "localStorage",
                                  "lang=(it|en)", "navigator.language", "@media print{.langs{display:none}",
                                  "body.lang-it .en,body.lang-en .it{display:none}", "manuale d'uso</span>",
                                  "user manual</span>", "<div class=\"logo\" id=\"logo\""}) {
        EXPECT_NE(html.find(want), std::string::npos) << want;
    }
    EXPECT_EQ(between(html, "<footer>", "</footer>").size(), 1u);
    EXPECT_NE(between(html, "<footer>", "</footer>")[0].find("0.1"), std::string::npos);
    // The colour variables are the theme's own.
    const Rgba accent = theme::ACCENT, bg = theme::BG;
    // Two lower-case hex digits per channel, padded with a zero: a channel of 10 must appear as
    // "0a".
    EXPECT_NE(html.find(fmt::format("--accent:#{:02x}{:02x}{:02x}", accent.r, accent.g, accent.b)), std::string::npos);
    EXPECT_NE(html.find(fmt::format("--bg:#{:02x}{:02x}{:02x}", bg.r, bg.g, bg.b)), std::string::npos);
    // The logo's artwork comes later: its place holds no image yet.
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("data:image"), std::string::npos);
}

TEST(ManualUrl, PercentEncodesEveryUnsafeByte) {
    struct Case {
        const char* path;
        const char* url;
    };
    // Encoding goes byte by byte, so the one letter ò becomes %C3%B2. Slashes and ~ _ . - stay as
    // they are, a literal % becomes %25, and a leading double slash shrinks to one, keeping "net"
    // from standing where a URL has its host.
    const Case cases[] = {
        {"/home/op/.config/KOV-QUP/Manuale-KOV-QUP.html", "file:///home/op/.config/KOV-QUP/Manuale-KOV-QUP.html"},
        {"/tmp/casa di Nicolò/m.html", "file:///tmp/casa%20di%20Nicol%C3%B2/m.html"},
        {"/x/100%/#a?b&c=d;e'f\"g/~_.-", "file:///x/100%25/%23a%3Fb%26c%3Dd%3Be%27f%22g/~_.-"},
        {"//net/share", "file:///net/share"},
    };
    for (const auto& c : cases) EXPECT_EQ(manual::file_url(c.path), c.url) << c.path;
}

// The URL the fake opener was handed, once it has run.
// The copy is written off the window's thread and opened when the frame takes its answer.
std::string opened_url(KovApp& app, const testsupport::FakePath& bin) {
    EXPECT_TRUE(testsupport::eventually([&] {
        app.take_files();
        return bin.ran("xdg-open");
    }));
    const auto args = bin.args("xdg-open");
    EXPECT_EQ(args.size(), 1u);
    // With no argument recorded the caller gets an empty string, so its comparison fails instead
    // of the index running past the end.
    return args.empty() ? std::string() : args[0];
}

TEST(OpenManual, TheProgramFolderCopyIsOpenedAndNeverTouched) {
    testsupport::ScratchHome home;
    testsupport::FakePath bin;
    bin.add("xdg-open", "");
    const fs::path own = home / "program" / manual::kFileName;  // KOV_HOME points there
    testsupport::write_text(own, "<p>copia del programma</p>");
    KovApp app([] { return 1000.0; });
    app.open_manual();
    EXPECT_EQ(opened_url(app, bin), manual::file_url(own));
    EXPECT_EQ(testsupport::read_text(own), "<p>copia del programma</p>");
    EXPECT_FALSE(fs::exists(home / ".config/KOV-QUP" / manual::kFileName));
    EXPECT_FALSE(app.current_toast);
}

TEST(OpenManual, ElseTheBuiltInPageIsWrittenBesideTheSettings) {
    testsupport::ScratchHome home;
    testsupport::FakePath bin;
    bin.add("xdg-open", "");
    // A home folder with a blank and a non-ASCII letter in its name.
    const fs::path user = home / "casa di Nicolò";
    ::setenv("HOME", user.c_str(), 1);
    const fs::path copy = user / ".config/KOV-QUP" / manual::kFileName;
    // The old text differs from the built-in page, so the equality check at the end can hold only
    // if the file was overwritten.
    testsupport::write_text(copy, "vecchia copia");  // rewritten at every opening
    KovApp app([] { return 1000.0; });
    app.open_manual();
    const std::string base = home.path().string();
    ASSERT_EQ(base.find_first_not_of("/-_.~abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
              std::string::npos)
        << "the scratch folder's own name needs no encoding";
    EXPECT_EQ(opened_url(app, bin), "file://" + base + "/casa%20di%20Nicol%C3%B2/.config/KOV-QUP/Manuale-KOV-QUP.html");
    EXPECT_EQ(testsupport::read_text(copy), manual::page());
    EXPECT_FALSE(app.current_toast);
}

TEST(OpenManual, FailuresShowTheRedToast) {
    testsupport::ScratchHome home;
    testsupport::FakePath bin;
    double t = 1000;
    KovApp app([&] { return t; });

    // A toast from an earlier step stays in current_toast, so one counts only if its start equals
    // the present clock. With t moved from 1000 to 1001, the first failure's toast no longer
    // satisfies the wait; each step therefore has to advance t before it opens the manual.
    auto told = [&] {
        return testsupport::eventually([&] {
            app.take_files();
            return app.current_toast && app.current_toast->start == t;
        });
    };
    // No opener on the machine.
    app.open_manual();
    ASSERT_TRUE(told());
    EXPECT_EQ(app.current_toast->text.rfind("Impossibile aprire il manuale: ", 0), 0u) << app.current_toast->text;
    EXPECT_EQ(app.current_toast->color, theme::RED);

    // The settings folder cannot be made: a file stands in its place.
    bin.add("xdg-open", "");
    // The opener exists from here on, so the failure can come only from the folder. The whole
    // .config goes first because a plain file cannot be written over an existing directory.
    fs::remove_all(home / ".config");
    testsupport::write_text(home / ".config/KOV-QUP", "not a folder");
    t = 1001;
    app.open_manual();
    ASSERT_TRUE(told());
    EXPECT_EQ(app.current_toast->text.rfind("Impossibile aprire il manuale: ", 0), 0u) << app.current_toast->text;

    // No settings folder at all.
    ::unsetenv("HOME");
    t = 1002;
    app.open_manual();
    // No polling here: this failure is raised inside open_manual itself, and its text carries no
    // reason after a colon, unlike the two before.
    ASSERT_TRUE(app.current_toast);
    EXPECT_EQ(*app.current_toast, (Toast{"Impossibile aprire il manuale", 1002, theme::RED}));
    // The fake opener was already in place for the blocked folder, so this covers both of the last
    // two failures.
    EXPECT_FALSE(bin.ran("xdg-open"));
}

}  // namespace
