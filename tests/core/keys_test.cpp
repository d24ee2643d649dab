// The settings keys: what each value reads back as, with its clamps, type
// ranges, older keys and the version migration, and the written list.
#include "core/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "core/records.h"
#include "core/settings.h"

namespace {

// The value the station writes for `key` after reading `file` into a fresh
// station's record, which is Values at its start values (a fresh station's
// own value when the key is not in the list).
std::string written_after(std::string_view file, std::string_view key) {
    keys::Values v = keys::read(settings::parse(file), keys::Values{});
    for (const auto& [k, val] : keys::write(v))
        if (k == key) return val;
    return "<no such key>";
}

std::string fresh_value(std::string_view key) { return written_after("", key); }

TEST(SettingsKeys, EachValueReadsBackByItsRule) {
    struct Case {
        std::string_view file;
        std::string_view key;
        std::optional<std::string_view> want;  // none: what a fresh station writes
    };
    const Case cases[] = {
        // Texts taken when not empty, or any text, or a host.
        {"my_call=", "my_call", std::nullopt},
        {"my_grid=", "my_grid", std::nullopt},
        {"my_call=IK1ZZZ", "my_call", "IK1ZZZ"},
        {"psk_antenna=", "psk_antenna", ""},
        {"cat_serial=", "cat_serial", ""},
        {"cat_host=", "cat_host", "127.0.0.1"},
        {"fwd_host=", "fwd_host", "127.0.0.1"},
        {"udp_host=", "udp_host", "127.0.0.1"},
        {"cat_flrig_host=rig.local", "cat_flrig_host", "rig.local"},
        {"cloudlog_station=", "cloudlog_station", "1"},
        {"cloudlog_url = http://log.example/index.php?a=b=c", "cloudlog_url", "http://log.example/index.php?a=b=c"},
        {"tx_device=", "tx_device", ""},
        {"tx_device=Altoparlanti USB", "tx_device", "Altoparlanti USB"},
        // Band index and mode.
        {"band=11", "band", "11"},
        {"band=12", "band", std::nullopt},
        {"band=-1", "band", std::nullopt},
        {"band=venti", "band", std::nullopt},
        {"band=+3", "band", "3"},
        {"band=3\nband=4", "band", "4"},
        {"BAND=3", "band", std::nullopt},
        {"mode=FT4", "mode", "FT4"},
        {"mode=ft4", "mode", "FT8"},
        {"mode=FT8", "mode", "FT8"},
        {"palette=Ghiaccio", "palette", "Ghiaccio"},
        {"palette=ghiaccio", "palette", "Soft"},
        // Decimal numbers, clamped, written cut to whole hertz or one decimal.
        {"rx_freq=50", "rx_freq", "100"},
        {"rx_freq=3000.7", "rx_freq", "2950"},
        {"rx_freq=1234.9", "rx_freq", "1234"},
        {"tx_freq=1.2e3", "tx_freq", "1200"},
        {"rx_freq=tanti", "rx_freq", std::nullopt},
        {"rx_freq=nan", "rx_freq", std::nullopt},
        {"rx_freq=inf", "rx_freq", std::nullopt},
        {"tx_level_db=-55", "tx_level_db", "-40.0"},
        {"tx_level_db=3", "tx_level_db", "0.0"},
        {"tx_level_db=-12.34", "tx_level_db", "-12.3"},
        {"rx_gain_db=-31.5", "rx_gain_db", "-30.0"},
        // Integers in the range of the field's type, then clamped.
        {"tx_power_w=-5", "tx_power_w", "0"},
        {"tx_power_w=2500", "tx_power_w", "2000"},
        {"tx_power_w=3000000000", "tx_power_w", std::nullopt},
        {"tx_power_w=5.5", "tx_power_w", std::nullopt},
        {"fox_streams=0", "fox_streams", "1"},
        {"fox_streams=9", "fox_streams", "5"},
        {"decode_depth=0", "decode_depth", "1"},
        {"decode_depth=7", "decode_depth", "3"},
        {"decode_depth=300", "decode_depth", std::nullopt},
        {"cat_poll=0", "cat_poll", "1"},
        {"cat_poll=spesso", "cat_poll", "1"},
        {"cat_poll=500", "cat_poll", "99"},
        {"cat_tx_source=5", "cat_tx_source", "2"},
        {"cat_data_bits=9", "cat_data_bits", "9"},
        {"cat_model=-3", "cat_model", "-3"},
        {"cat_baud=-9600", "cat_baud", std::nullopt},
        {"udp_port=70000", "udp_port", "2237"},
        {"fwd_port=70000", "fwd_port", "2333"},
        {"cat_port=porta", "cat_port", "4532"},
        {"cat_hrd_port=7810", "cat_hrd_port", "7810"},
        // Booleans: only "true" is true.
        {"prompt_log=false", "prompt_log", "false"},
        {"prompt_log=TRUE", "prompt_log", "false"},
        {"b4_hide=true", "b4_hide", "true"},
        {"fh_mode=hound", "fh_mode", "hound"},
        {"fh_mode=Fox", "fh_mode", "off"},
        // The UDP link of files older than the udp_enabled key counts as enabled.
        {"settings_ver=1\nudp_enabled=false", "udp_enabled", "true"},
        {"udp_enabled=false", "udp_enabled", "true"},
        {"settings_ver=due\nudp_enabled=false", "udp_enabled", "true"},
        {"settings_ver=2\nudp_enabled=false", "udp_enabled", "false"},
        {"settings_ver=3\nudp_enabled=false", "udp_enabled", "false"},
        {"settings_ver=2", "udp_enabled", "true"},
        {"settings_ver=1", "settings_ver", "2"},
        {"udp_jtalert=true", "udp_jtalert", "true"},
#ifndef _WIN32
        // JTAlert runs on Windows only: off elsewhere unless ticked.
        {"settings_ver=1\nudp_jtalert=", "udp_jtalert", "false"},
        {"", "udp_jtalert", "false"},
#endif
        // Rig keys with their older forms.
        {"cat_backend=flrig\ncat_launch=false", "cat_backend", "flrig"},
        {"cat_launch=false", "cat_backend", "hamlib_net"},
        {"", "cat_backend", "hamlib"},
        {"cat_backend=hamlibnet\ncat_launch=true", "cat_backend", "hamlib"},
        {"cat_backend=HRD\ncat_launch=no", "cat_backend", "hamlib_net"},
        {"cat_ptt=true", "cat_ptt_method", "cat"},
        {"cat_ptt_method=dtr\ncat_ptt=true", "cat_ptt_method", "dtr"},
        {"cat_ptt_method=DTR", "cat_ptt_method", "vox"},
        {"cat_mode_ctl=none", "cat_mode_ctl", "none"},
        {"cat_mode_ctl=pkt\ncat_data_mode=true", "cat_mode_ctl", "data"},
        {"", "cat_mode_ctl", "usb"},
        {"cat_split=none", "cat_split", "none"},
        {"cat_split=RIG", "cat_split", "none"},
        {"cat_split=fake", "cat_split", "fake"},
        {"cat_launch=false\ncat_ptt=true", "cat_launch", "<no such key>"},
    };
    for (const auto& c : cases) {
        std::string want = c.want ? std::string(*c.want) : fresh_value(c.key);
        EXPECT_EQ(written_after(c.file, c.key), want) << c.file;
    }
}

TEST(SettingsKeys, ListHasEveryKeyOnceInItsPlace) {
    const auto list = keys::write(keys::Values{});
    ASSERT_EQ(list.size(), keys::COUNT);
    std::set<std::string> seen;
    for (const auto& [k, v] : list) EXPECT_TRUE(seen.insert(k).second) << k;
    EXPECT_EQ(list.front().first, "my_call");
    EXPECT_EQ(list[28], (settings::Pair{"settings_ver", "2"}));
    EXPECT_EQ(list.back().first, "cat_poll");
    // A fresh station has not chosen its source yet.
    EXPECT_EQ(fresh_value("audio_source"), "sim");
    EXPECT_EQ(fresh_value("audio_device"), "");
}

TEST(SettingsKeys, CanonicalTextTellsListsApart) {
    using L = std::vector<settings::Pair>;
    const L a{{"a", "b=c"}, {"d", ""}};
    EXPECT_EQ(keys::canonical(a), keys::canonical(L{{"a", "b=c"}, {"d", ""}}));
    EXPECT_NE(keys::canonical(a), keys::canonical(L{{"a=b", "c"}, {"d", ""}}));
    EXPECT_NE(keys::canonical(L{{"a", "x\ny"}}), keys::canonical(L{{"a", "x y"}}));
    EXPECT_NE(keys::canonical(L{{"a", "1"}, {"b", "2"}}), keys::canonical(L{{"b", "2"}, {"a", "1"}}));
}

}  // namespace
