#include "fakes/sound.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

#include "platform/paths.h"
#include "platform/proc.h"
#include "platform/text.h"

// ALSA unloads its plug-ins when PortAudio terminates; their allocations then
// show up as leaks from unknown modules that no suppression can name. Keeping
// the plug-ins loaded in the test programs lets the leak check see them as
// still reachable. Every program that opens a sound card links this file.
extern "C" int dlclose(void*) { return 0; }

namespace testsupport {

PrivateSink::PrivateSink() {
    const auto pactl = paths::find_program("pactl");
    if (!pactl) {
        reason_ = "pactl not installed";
        not_installed_ = true;
        return;
    }
    pactl_ = pactl->string();
    auto info = proc::run({pactl_, "info"}, {std::chrono::milliseconds(5000)});
    if (!info || !info->exit.ok()) {
        reason_ = "no sound server reachable (scripts/peers/pulse starts one)";
        return;
    }
    const std::string name = "kov_test_" + std::to_string(::getpid());
    auto load = proc::run({pactl_, "load-module", "module-null-sink", "sink_name=" + name, "rate=48000"},
                          {std::chrono::milliseconds(5000)});
    if (!load || !load->exit.ok()) {
        reason_ = "cannot add a null sink: " + (load ? load->err : load.error());
        return;
    }
    module_ = std::string(text::trim(load->out));
    constexpr std::string_view label = "Server String: ";
    if (auto at = info->out.find(label); at != std::string::npos) {
        auto rest = std::string_view(info->out).substr(at + label.size());
        const std::string server(text::trim(rest.substr(0, rest.find('\n'))));
        server_.emplace("PULSE_SERVER", server.c_str());
    }
    sink_.emplace("PULSE_SINK", name.c_str());
    source_.emplace("PULSE_SOURCE", (name + ".monitor").c_str());
}

PrivateSink::~PrivateSink() {
    if (!module_.empty()) proc::run({pactl_, "unload-module", module_}, {std::chrono::milliseconds(5000)});
}

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testsupport
