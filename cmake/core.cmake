# Station core: the application state KovApp and its topic files, the
# station's records, formatting helpers, messages and files.
list(APPEND KOV_CORE_SOURCES
  src/core/records.cpp
  src/core/format.cpp
  src/core/messages.cpp
  src/core/logbook.cpp
  src/core/app_state.cpp
  src/core/app_messages.cpp
  src/core/worked.cpp
  src/core/app_worked.cpp
  src/core/uploads.cpp
  src/core/app_cloudlog.cpp
  src/core/app_log.cpp
  src/core/jtalert.cpp
  src/core/app_jtalert.cpp
  src/core/sequencer.cpp
  src/core/intake.cpp
  src/core/app_sequencer.cpp
  src/core/audio_rig.cpp
  src/core/app_audio.cpp
  src/core/app_rig.cpp
  src/core/app_decode.cpp
)
list(APPEND KOV_core_TEST_SOURCES
  tests/core/records_test.cpp
  tests/core/logbook_test.cpp
  tests/core/app_test.cpp
  tests/core/sequencer_test.cpp
  tests/core/intake_test.cpp
  tests/core/worked_test.cpp
  tests/core/cloudlog_upload_test.cpp
  tests/core/log_test.cpp
  tests/core/jtalert_test.cpp
  tests/core/audio_rig_test.cpp
)
list(APPEND KOV_BENCH_TARGETS bench_worked bench_log bench_intake)
list(APPEND KOV_FUZZ_TARGETS fuzz_adif fuzz_add_decodes)
