# Sources compiled on their own in a batched build. Most define a file-local
# name (a constant, a helper, a test fixture) that another file of their target
# also defines; renaming one of the two takes a file off this list. Some
# include recorder headers whose class names (CDateTime, CFileDataSource,
# CPTZSettings) a neighbour brings into scope from the client kit with a
# using, and the search rules would read CDateTime as the client's type
# after RecordTimeline.cpp's. The fuzz driver asks whether a weak function was
# linked, which a batch answers for it.
set(vigil_unity_skip
    Replon/engine/PlayerRemote.cpp
    Replon/search/PosSearchDlg.cpp
    Replon/search/PosSearchRules.cpp
    Replon/tests/engine/PlaySound_test.cpp
    Replon/tests/engine/PlayerPos_test.cpp
    Replon/tests/engine/PlayerQueue_test.cpp
    Replon/tests/engine/PlayerRemote_test.cpp
    Replon/tests/recorddb/RcdLoader_test.cpp
    Replon/tests/recorder/DayLogsRig_test.cpp
    Replon/tests/recorder/PlayerRemote_test.cpp
    Replon/tests/recorder/PlayerTransportRig_test.cpp
    Replon/tests/recorder/ServerLoginRecorder_test.cpp
    Replon/tests/recorder/StampedExportRig_test.cpp
    Replon/tests/recorder/ViewerBackupRig_test.cpp
    Replon/tests/recorder/ViewerDateTimeSearch_test.cpp
    Replon/tests/recorder/ViewerOpenFile_test.cpp
    Replon/tests/recorder/ViewerRecorder_test.cpp
    Replon/tests/search/InteSearch_test.cpp
    Replon/tests/search/PosSearch_test.cpp
    Replon/tests/search/SearchRequests_test.cpp
    Replon/tests/viewer/GridInput_test.cpp
    Replon/tests/viewer/GridOverlay_test.cpp
    Replon/tests/viewer/PosLookup_test.cpp
    Replon/tests/viewer/SnapshotPrint_test.cpp
    Replon/tests/viewer/ViewerOutputs_test.cpp
    Vistel/tests/live/QvPreview_test.cpp
    Vistel/tests/recorder/PtzDialogsRecorder_test.cpp
    Vistel/tests/recorder/SnapshotRecorder_test.cpp
    Vistel/tests/recorder/ViewerEMapRecorder_test.cpp
    Vistel/tests/recorder/ViewerPtzRecorder_test.cpp
    Vistel/tests/recorder/ViewerRecorder_test.cpp
    Vistel/tests/recorder/ViewerSessionRecorder_test.cpp
    clientkit/tests/net/PTZSettings_test.cpp
    clientkit/tests/net/QvspCommands_test.cpp
    clientkit/tests/render/TextureEntry_test.cpp
    vigil/bench/LiveViewers.cpp
    vigil/fuzz/FuzzDriver.cpp
)

# Source properties belong to the folder that made the target: set them in
# every folder of the build.
function(vigil_all_dirs out dir)
  set(dirs ${dir})
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    vigil_all_dirs(more ${sub})
    list(APPEND dirs ${more})
  endforeach()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
vigil_all_dirs(vigil_dirs ${PROJECT_SOURCE_DIR})
list(TRANSFORM vigil_unity_skip PREPEND ${PROJECT_SOURCE_DIR}/)
if(vigil_unity_skip)
  set_source_files_properties(${vigil_unity_skip} DIRECTORY ${vigil_dirs}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
