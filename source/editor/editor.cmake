target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginProcessorEditor.cpp)
target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/update/VersionCompare.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckOutcome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckController.cpp)
