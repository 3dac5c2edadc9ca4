target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiveView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scale/UiScale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scale/ScaledEditorConstrainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/DisplaySettingsPanel.cpp)
