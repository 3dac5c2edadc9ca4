target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LiveView.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scale/UiScale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scale/ScaledEditorConstrainer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/DisplaySettingsPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings/PluginPreferences.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/WarningOverlayPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panels/HorizontalStrip.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panels/PanelKnobs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panels/ScaleControlsPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panels/SmoothingControlsPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/panels/InlineComboBoxAttachment.cpp
    ${CMAKE_CURRENT_LIST_DIR}/style/EditorStyles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/style/BarWidgetFactories.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/DetachAndDeleteLater.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/ArtistNameDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/ArtistNameDialogOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/MenuPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/VisualizerContextMenu.cpp)
target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/update/VersionCompare.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckOutcome.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckThread.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/UpdateCheckController.cpp)
