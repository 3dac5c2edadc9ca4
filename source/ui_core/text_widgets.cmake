target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/TextLabel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextEditor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OverlayHost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TooltipDisplayPanel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComboBoxPopupLookAndFeel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ComboBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InlineComboBox.cpp)
