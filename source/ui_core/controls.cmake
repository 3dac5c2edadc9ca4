target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SliderTextEntry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FiniteSliderValueGuard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Rotary3DKnob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NumberBox.cpp
    ${CMAKE_CURRENT_LIST_DIR}/IconButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MultiLayerLogoButton.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParameterReadout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScaleDisplay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SmoothingDisplay.cpp)
