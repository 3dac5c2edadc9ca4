# Embedded resources: the fonts (SIL Open Font License, see fonts/OFL-*.txt) and the SVG icons, compiled into
# the BinaryData namespace. A resource is named after its file with the dot turned into an underscore
# (InterRegular.ttf -> BinaryData::InterRegular_ttf).
set(tz_font_files
    ${CMAKE_CURRENT_LIST_DIR}/fonts/InterRegular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/InterMedium.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/InterSemiBold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/InterBold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/SpaceMonoRegular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/SpaceMonoBold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/NunitoRegular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/NunitoMedium.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/NunitoSemiBold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/NunitoBold.ttf)

file(GLOB tz_icon_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
list(SORT tz_icon_files)

juce_add_binary_data(tz_binary_data
    NAMESPACE BinaryData
    SOURCES ${tz_font_files} ${tz_icon_files})

target_link_libraries(TessalineZevev PUBLIC tz_binary_data)
