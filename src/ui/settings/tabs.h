// The six tabs of the settings window, one file each, drawn into the
// window's scroll area by settings/window.cpp. Window's thread.
#pragma once

class KovApp;

namespace ui::settings {

void station_tab(KovApp& app, double now);   ///< 0 "Stazione" (station.cpp)
void audio_tab(KovApp& app, double now);     ///< 1 "Audio" (audio.cpp)
void rig_tab(KovApp& app, double now);       ///< 2 "Radio" (rig.cpp)
void udp_tab(KovApp& app, double now);       ///< 3 "Rete UDP" (udp.cpp)
void cloudlog_tab(KovApp& app, double now);  ///< 4 "Cloudlog" (cloudlog.cpp)
void log_tab(KovApp& app, double now);       ///< 5 "Registro" (log.cpp)

}  // namespace ui::settings
