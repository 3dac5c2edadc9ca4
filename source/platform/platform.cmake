target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AppDataFolders.cpp)
target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SafeUrlOpener.cpp)
