target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PluginProcessorEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/DetachAndDeleteLater.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/ArtistNameDialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/ArtistNameDialogOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/MenuPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overlays/VisualizerContextMenu.cpp)
