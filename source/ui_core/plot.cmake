target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PhosphorBlur.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TraceCanvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlowLayer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WaveformVisualizer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BezelOverlay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GlowSpillOverlay.cpp)
