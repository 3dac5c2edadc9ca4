target_sources(TessalineZevev PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ArtistSettingsStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AtomicFileWriter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FactoryOverrides.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeValueTreeReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionLibrary.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TransferFunctionPreset.cpp)
