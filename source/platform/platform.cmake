target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AppDataFolders.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SystemHighContrast.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HostWindowChrome.cpp)
target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SafeUrlOpener.cpp)
