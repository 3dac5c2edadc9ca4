target_sources(tz_engine_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MeanEstimator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AlternativeEstimators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrincipalCurveEstimator.cpp)
