target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/PluginPreferences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/WarningOverlayPanel.cpp)
