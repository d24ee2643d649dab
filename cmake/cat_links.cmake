# Rig links other than rigctld: Ham Radio Deluxe, DX Lab Commander, FLRig and
# the OmniRig bridge, whose PowerShell script is built into the library.
set(KOV_OMNIRIG_PS1 ${CMAKE_SOURCE_DIR}/assets/kov-qup-omnirig.ps1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KOV_OMNIRIG_PS1})
file(READ ${KOV_OMNIRIG_PS1} KOV_OMNIRIG_SCRIPT)
set(KOV_OMNIRIG_CPP ${CMAKE_BINARY_DIR}/generated/cat/omnirig_script.cpp)
file(CONFIGURE OUTPUT ${KOV_OMNIRIG_CPP} @ONLY CONTENT [=[
// Generated from assets/kov-qup-omnirig.ps1 by cmake/cat_links.cmake.
#include "cat/omnirig.h"

std::string_view cat::omnirig_script() {
    static constexpr std::string_view text = R"kovps1(@KOV_OMNIRIG_SCRIPT@)kovps1";
    return text;
}
]=])

list(APPEND KOV_CORE_SOURCES
  src/cat/hrd.cpp
  src/cat/dxlab.cpp
  src/cat/flrig.cpp
  src/cat/omnirig.cpp
  ${KOV_OMNIRIG_CPP}
)

list(APPEND KOV_TEST_SUPPORT_SOURCES tests/fakes/rig_fakes.cpp)
list(APPEND KOV_cat_TEST_SOURCES
  tests/cat/hrd_test.cpp
  tests/cat/dxlab_test.cpp
  tests/cat/flrig_test.cpp
  tests/cat/omnirig_test.cpp
)

list(APPEND KOV_FUZZ_TARGETS fuzz_hrd_frame fuzz_dxlab_reply fuzz_flrig_reply fuzz_omnirig_line)
