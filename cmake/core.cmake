# Station core: the application state KovApp and its topic files, the
# station's records, formatting helpers, messages and files.
list(APPEND KOV_CORE_SOURCES
  src/core/records.cpp
  src/core/format.cpp
  src/core/messages.cpp
  src/core/logbook.cpp
  src/core/app_state.cpp
  src/core/app_messages.cpp
  src/core/audio_rig.cpp
  src/core/app_audio.cpp
  src/core/app_rig.cpp
  src/core/app_decode.cpp
  src/core/worked.cpp
  src/core/app_worked.cpp
  src/core/uploads.cpp
  src/core/app_cloudlog.cpp
  src/core/app_log.cpp
  src/core/jtalert.cpp
  src/core/app_jtalert.cpp
  src/core/settings.cpp
  src/core/manual.cpp
  src/core/app_manual.cpp
  src/core/keys.cpp
  src/core/app_settings.cpp
  src/core/app_udp.cpp
  src/core/app_frame.cpp
  src/core/txrules.cpp
  src/core/app_ptt.cpp
  src/core/app_upkeep.cpp
  src/core/passes.cpp
  src/core/app_passes.cpp
  src/core/app_tx.cpp
  src/core/feed.cpp
  src/core/app_feed.cpp
  src/core/app_udp_service.cpp
  src/core/app_txplan.cpp
  src/core/app_exit.cpp
  src/core/upkeep.cpp
  src/core/wsjtx.cpp
  src/core/startup.cpp
  src/core/app_start.cpp
  src/core/sequencer.cpp
  src/core/intake.cpp
  src/core/txplan.cpp
  src/core/app_sequencer.cpp
)
list(APPEND KOV_core_TEST_SOURCES
  tests/core/records_test.cpp
  tests/core/logbook_test.cpp
  tests/core/app_test.cpp
  tests/core/audio_rig_test.cpp
  tests/core/sequencer_test.cpp
  tests/core/intake_test.cpp
  tests/core/worked_test.cpp
  tests/core/cloudlog_upload_test.cpp
  tests/core/log_test.cpp
  tests/core/jtalert_test.cpp
  tests/core/settings_test.cpp
  tests/core/manual_test.cpp
  tests/core/keys_test.cpp
  tests/core/app_settings_test.cpp
  tests/core/txplan_test.cpp
  tests/core/udp_service_test.cpp
  tests/core/start_test.cpp
)
list(APPEND KOV_BENCH_TARGETS bench_worked bench_log bench_intake)
list(APPEND KOV_FUZZ_TARGETS fuzz_adif fuzz_settings fuzz_keys fuzz_add_decodes)
