/*
 * Checks how Hamlib's command line tools are found and how the model table of rigctl becomes pairs
 * of name and number. The parser gets fixed text, the listing runs a small script or the installed
 * rigctl, and the folder search works on trees built in scratch folders. Two tests need the real
 * tools and ask for them through KOV_REQUIRE_PEER.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "cat/hamlib.h"
#include "fakes/support.h"

namespace fs = std::filesystem;
using cat::RigModel;

namespace {

void touch_exe(const fs::path& p) {
    fs::create_directories(p.parent_path());
    testsupport::write_script(p, "exit 0\n");
}

}  // namespace

TEST(RigModels, ParsesRigctlListLines) {
    // Lines in the shape "rigctl -l" prints them, header included.
    const std::string out =
        " Rig #  Mfg                    Model                   Version         Status      Macro\n"
        "     1  Hamlib                 Dummy                   20221128.0      Stable      RIG_MODEL_DUMMY\n"
        "     4  FLRig                  FLRig                   20221109.0      Stable      RIG_MODEL_FLRIG\r\n"
        "     5  TRXManager             TRXManager 5.7.630+     20210613.0      Stable      RIG_MODEL_TRXMANAGER_RIG\n"
        " 25003  Coding Technologies    Digital World Traveller 20200112.0      Alpha       RIG_MODEL_DWT\n"
        "    77  Solo\n"
        "    78\n"
        "    79  Hamlib Dummy  20221128.0  Stable\n"
        "  +80  Plus  Sign\n"
        "  -81  Minus  Sign\n"
        " +-82  Bad  Sign\n"
        " 3000000000  Too  Big\n"
        "abc  Not  Amodel\n"
        "\n";
    // Two or more blanks separate columns, and maker and model are joined by one blank. The number
    // may carry one sign, so "+80" is 80 and "-81" stays negative, but "+-82" is dropped. So are
    // 78, which has no name, and 3000000000, which exceeds the 32-bit limit of 2147483647. The
    // carriage return after model 4 does no harm.
    const std::vector<RigModel> want{
        {"Hamlib Dummy", 1},
        {"FLRig FLRig", 4},
        {"TRXManager TRXManager 5.7.630+", 5},
        {"Coding Technologies Digital World Traveller", 25003},  // the version ran into the model
        {"Solo", 77},
        {"Hamlib Dummy", 79},  // one blank joins maker and model; the version is not the model
        {"Plus Sign", 80},
        {"Minus Sign", -81},
    };
    EXPECT_EQ(cat::parse_models(out), want);
    EXPECT_TRUE(cat::parse_models("").empty());
    EXPECT_TRUE(cat::parse_models("garbage\n\xff\xfe").empty());
}

TEST(RigModels, RealRigctl) {
    KOV_REQUIRE_PEER(rigctl, "rigctl");
    auto models = cat::list_models_in(rigctl.parent_path());
    ASSERT_TRUE(models) << models.error();
    // Must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_GT(models->size(), 100u);
    EXPECT_EQ(models->front(), (RigModel{"Hamlib Dummy", 1}));
    for (const auto& m : *models) {
        EXPECT_FALSE(m.name.empty()) << m.id;
        // Two blanks in a row or a macro name would mean that a column boundary was missed.
        EXPECT_EQ(m.name.find("  "), std::string::npos) << m.name;
        EXPECT_EQ(m.name.find("RIG_MODEL"), std::string::npos) << m.name;
    }
}

TEST(RigModels, Errors) {
    testsupport::ScratchDir dir;
    // The script does run, but prints no model line and exits with 1. The second folder has no
    // rigctl at all, and there only a non-empty message is required.
    testsupport::write_script(dir / "rigctl", "echo 'nothing here'\nexit 1\n");
    auto empty = cat::list_models_in(dir.path());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "rigctl non ha restituito modelli");
    testsupport::ScratchDir none;
    auto missing = cat::list_models_in(none.path());
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().empty());
}

// Candidates are added from the lowest priority to the highest, and each new one must win over
// those already there.
TEST(HamlibDir, SearchOrder) {
    testsupport::ScratchDir d;
    const auto daemon = cat::exe_name("rigctld");
    EXPECT_EQ(daemon, "rigctld");
    // An install root with versioned folders, in byte order of their names.
    for (auto v : {"hamlib-4.5.5", "Hamlib-4.6.2", "hamlib-4.9.0", "hamlib-4.10.0", "hamlib-w64-4.6.2"})
        fs::create_directories(d / "root" / v / "bin");
    touch_exe(d / "root" / "hamlib-4.5.5" / "bin" / daemon);
    touch_exe(d / "root" / "Hamlib-4.6.2" / "bin" / daemon);
    touch_exe(d / "root" / "hamlib-4.9.0" / "bin" / daemon);
    touch_exe(d / "root" / "hamlib-4.10.0" / "bin" / daemon);
    touch_exe(d / "root" / "hamlib-w64-4.6.2" / "bin" / "rigctl");  // rigctl alone does not count

    cat::HamlibSearch s;
    // Keeps a rigctld installed on the test machine from answering.
    s.use_path = false;
    s.install_roots = {d / "root"};
    // The last name in byte order wins, not the highest version: "9" sorts after "1", so 4.9.0
    // beats 4.10.0, and the capital H sorts before every lower-case name. hamlib-w64 would come
    // last of all, but its bin folder has no rigctld.
    EXPECT_EQ(cat::find_hamlib_dir(s), d / "root" / "hamlib-4.9.0" / "bin");

    touch_exe(d / "exe" / daemon);  // beside the program, no "hamlib" folder
    s.exe_dir = d / "exe";
    EXPECT_EQ(cat::find_hamlib_dir(s), d / "exe");
    touch_exe(d / "exe" / "hamlib" / daemon);
    EXPECT_EQ(cat::find_hamlib_dir(s), d / "exe" / "hamlib");

    touch_exe(d / "home" / "hamlib" / daemon);
    s.kov_home = d / "home";
    EXPECT_EQ(cat::find_hamlib_dir(s), d / "home" / "hamlib");

    cat::HamlibSearch nothing;
    nothing.use_path = false;
    nothing.install_roots = {d / "no-such-root"};
    nothing.kov_home = d / "exe";  // no "hamlib" inside is searched beside KOV_HOME
    // Needed because this folder was filled above and would be found. What remains is a rigctld
    // directly in the folder, which counts for exe_dir but not for kov_home.
    fs::remove_all(d / "exe" / "hamlib");
    EXPECT_EQ(cat::find_hamlib_dir(nothing), std::nullopt);
}

TEST(HamlibDir, FallsBackToPath) {
    KOV_REQUIRE_PEER(rigctld, "rigctld");
    cat::HamlibSearch s;
    EXPECT_EQ(cat::find_hamlib_dir(s), rigctld.parent_path());
}
