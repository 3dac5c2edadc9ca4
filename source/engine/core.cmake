target_sources(tz_engine_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CaptureRingBuffer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionTable.cpp)
target_sources(tz_engine_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CaptureAlignment.cpp)
