# Seconds each test program's whole run took under AddressSanitizer on two
# cores (2026-12-19). ctest starts the costliest first, so the pass does not
# wait on a long program that happened to start last; a program not listed
# counts as 30 s. Rough figures do: only their order matters.
set(vigil_whole_run_seconds
  cgi_tests 390 IPCamNAS_tests 380 replon_recorder_tests 360 vistel_endtoend_tests 250
  vistel_recorder_tests 230 replon_endtoend_tests 200 events_tests 180 recorder_tests 130
  servers_tests 130 RTSPClient_tests 90 record_tests 80 services_tests 80 base_tests 70
  core_tests 60 vistel_posui_tests 60 replon_export_tests 60 vistel_viewer_tests 45)
