# Seconds each test program's whole run took under AddressSanitizer on two
# cores (2026-12-29, a cold CI run at load 15-30). ctest starts the costliest
# first, so the pass does not wait on a long program that happened to start
# last; a program not listed counts as 30 s. Rough figures do: only their
# order matters.
set(vigil_whole_run_seconds
  vistel_endtoend_tests 290 replon_endtoend_tests 270 recorder_tests 180 record_tests 170 servers_tests 150
  RTSPClient_tests 120 services_tests 90 base_tests 80 vistel_viewer_tests 70 core_tests 70
  replon_export_tests 60 vistel_posui_tests 50 vistel_control_tests 40 mfgsvr_tests 40 POS_tests 40
  IPCamSearch_tests 40)

# The pass ends no sooner than its longest run: a program much longer than
# an eighth of the pass (replon_recorder_tests took 690 s of a 700 s pass)
# runs whole in parts of about equal time, by suites. Each list holds the
# gtest filters of every part but the last; the last runs the rest.
set(vigil_whole_run_parts_replon_recorder_tests "Slices/*:ViewerRig.*" "Player*:Speeds/*:Sources/*")
set(vigil_whole_run_parts_cgi_tests "CgiUPnP*:CgiPos*:CgiEvent*:CgiFrontEnd*")
set(vigil_whole_run_parts_vistel_recorder_tests "ViewerConnectRecorder.*")
set(vigil_whole_run_parts_IPCamNAS_tests "A*:B*:C*:D*:E*:F*:G*:H*:I*:J*:K*:L*:M*:N*:O*")
set(vigil_whole_run_parts_events_tests "EventDaemonTest.*")
list(APPEND vigil_whole_run_seconds
  replon_recorder_tests_1 240 replon_recorder_tests_2 180 replon_recorder_tests_3 250
  cgi_tests_1 260 cgi_tests_2 260 vistel_recorder_tests_1 220 vistel_recorder_tests_2 280
  IPCamNAS_tests_1 210 IPCamNAS_tests_2 210 events_tests_1 160 events_tests_2 160)
