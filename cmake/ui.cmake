# Window side: the static library kovui (the window, its cards and settings
# tabs, the artwork), the fonts embedded at build time, its test program and
# benchmarks.
set(KOV_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "Folder with the DejaVu fonts to embed")
set(KOV_UI_FONTS
  "DejaVuSans.ttf kov_font_dejavu_sans"
  "DejaVuSans-Bold.ttf kov_font_dejavu_sans_bold"
  "DejaVuSansMono.ttf kov_font_dejavu_mono"
  "DejaVuSansMono-Bold.ttf kov_font_dejavu_mono_bold")
set(KOV_UI_FONT_SOURCES)
foreach(entry IN LISTS KOV_UI_FONTS)
  separate_arguments(parts UNIX_COMMAND "${entry}")
  list(GET parts 0 ttf)
  list(GET parts 1 sym)
  set(out ${CMAKE_BINARY_DIR}/fonts/${sym}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${KOV_FONT_DIR}/${ttf} -DOUT=${out} -DNAME=${sym}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${KOV_FONT_DIR}/${ttf} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding ${ttf}")
  list(APPEND KOV_UI_FONT_SOURCES ${out})
endforeach()

pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
find_package(OpenGL REQUIRED)

set(KOV_UI_SOURCES
  src/ui/art.cpp
  src/ui/art_files.cpp
  src/ui/cli.cpp
  src/ui/context.cpp
  src/ui/fonts.cpp
  src/ui/style.cpp
  src/ui/widgets.cpp
  src/ui/fit.cpp
  src/ui/list_table.cpp
  src/ui/buttons.cpp
  src/ui/shell.cpp
  src/ui/native.cpp
  src/ui/main_window.cpp
  src/ui/toast.cpp
  src/ui/header.cpp
  src/ui/status_bar.cpp
  src/ui/about_window.cpp
  src/ui/partner_card.cpp
  src/ui/messages_card.cpp
  src/ui/transmit_card.cpp
  src/ui/fh_controls.cpp
  src/ui/waterfall_card.cpp
  src/ui/audio_select.cpp
  src/ui/decode_rows.cpp
  src/ui/activity_card.cpp
  src/ui/log_table.cpp
  src/ui/notices.cpp
  src/ui/rx_card.cpp
  src/ui/log_window.cpp
  src/ui/fields.cpp
  src/ui/settings/common.cpp
  src/ui/settings/window.cpp
  src/ui/settings/station.cpp
  src/ui/settings/audio.cpp
  src/ui/settings/rig.cpp
  src/ui/settings/rig_view.cpp
  src/ui/settings/udp.cpp
  src/ui/settings/cloudlog.cpp
  src/ui/settings/log.cpp
  src/ui/settings/net_view.cpp)
add_library(kovui STATIC ${KOV_UI_SOURCES} ${KOV_UI_FONT_SOURCES})
target_include_directories(kovui PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kovui PRIVATE ${KOV_WARNINGS} ${KOV_SAN_FLAGS})
# The artwork is defined in 32-bit floats; fused multiply-adds or fast-math
# reassociation move edges by a pixel (the banner's bar row, for one). With
# contraction off, optimising changes no result, so these per-sample loops are
# optimised in every build type (a Debug 1024-pixel logo takes seconds else).
set_source_files_properties(src/ui/art.cpp src/ui/art_files.cpp PROPERTIES
  COMPILE_OPTIONS "-ffp-contract=off;-fno-fast-math;-O2")
# Debian's libimgui.a holds ImGui with its GLFW and OpenGL 3 backends.
target_include_directories(kovui SYSTEM PUBLIC /usr/include/imgui)
target_link_libraries(kovui PUBLIC kovcore imgui stb PkgConfig::GLFW PkgConfig::X11 OpenGL::GL ${CMAKE_DL_LIBS})

list(APPEND KOV_ui_TEST_SOURCES
  tests/ui/harness.cpp
  tests/ui/art_test.cpp
  tests/ui/cli_test.cpp
  tests/ui/frame_test.cpp
  tests/ui/layout_test.cpp
  tests/ui/header_test.cpp
  tests/ui/waterfall_test.cpp
  tests/ui/side_panel_test.cpp
  tests/ui/lists_test.cpp
  tests/ui/log_card_test.cpp
  tests/ui/settings_frame_test.cpp
  tests/ui/settings_rig_test.cpp
  tests/ui/settings_net_test.cpp
  tests/ui/settings_log_test.cpp)
list(APPEND KOV_ui_TEST_LIBS kovui)
list(APPEND KOV_BENCH_TARGETS bench_art bench_window)
list(APPEND KOV_bench_art_LIBS kovui)
list(APPEND KOV_bench_window_LIBS kovui)
if(KOV_BENCH)
  # The two programs bench_window starts side by side for the first frame:
  # a minimal GLFW + ImGui one and the station's own start.
  add_executable(bench_first_frame_min bench/first_frame_min.cpp)
  target_compile_options(bench_first_frame_min PRIVATE ${KOV_WARNINGS})
  target_include_directories(bench_first_frame_min SYSTEM PRIVATE /usr/include/imgui)
  target_link_libraries(bench_first_frame_min PRIVATE imgui stb PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
  add_executable(bench_first_frame_station bench/first_frame_station.cpp)
  target_compile_options(bench_first_frame_station PRIVATE ${KOV_WARNINGS})
  target_link_libraries(bench_first_frame_station PRIVATE kovui kovcore)
  list(APPEND KOV_bench_window_DEPS bench_first_frame_min bench_first_frame_station)
endif()
