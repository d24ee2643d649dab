// JTAlert compatibility: the WSJT-X style configuration file, the companion
// process that stands for WSJT-X towards JTAlert, and the relaunch under the
// name "wsjtx". Window's thread.
#pragma once

namespace jtalert {

/// The running companion process; releasing it kills it and waits for it.
class Companion {
public:
    Companion() = default;
};

}  // namespace jtalert
