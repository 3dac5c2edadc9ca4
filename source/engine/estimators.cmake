target_sources(tz_engine_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Loess.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OdrEstimator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BinMeanEstimator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CurveSmoothing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionFit.cpp)
