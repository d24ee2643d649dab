/*
 * Builds a KovApp around a clock the test moves by hand through t, inside a home folder that is
 * either new for this station or kept by the test. The scratch home is built first, so HOME
 * already points into it when home is read and the app starts.
 */
#include "fakes/station.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace testsupport {

Station::Station(double start, std::optional<std::filesystem::path> shot) : Station(start, std::move(shot), true) {}

Station::Station(double start, TestHome) : Station(start, std::nullopt, false) {}

Station::Station(double start, std::optional<std::filesystem::path> shot, bool own_home)
    : scratch(own_home ? std::make_optional<ScratchHome>() : std::nullopt),
      home(scratch ? scratch->path() : std::filesystem::path(std::getenv("HOME") ? std::getenv("HOME") : "")),
      t(start),
      app(
          [this] {
              // Cleared before the throw, so one reading fails and the next returns t again.
              if (fail_clock) {
                  fail_clock = false;
                  throw std::runtime_error("orologio guasto");
              }
              return t;
          },
          std::move(shot)) {}

bool Station::toast_is(Rgba color, std::string_view has) const {
    return app.current_toast && app.current_toast->color == color &&
           app.current_toast->text.find(has) != std::string_view::npos;
}

// The clock stands still here unless pred moves t.
bool Station::frames_until(const std::function<bool()>& pred) {
    return eventually([&] {
        app.update();
        return pred();
    });
}

}  // namespace testsupport
