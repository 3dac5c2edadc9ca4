target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ThemeSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Theme.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FontHelpers.cpp)
