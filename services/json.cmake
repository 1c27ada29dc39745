# The column-to-JSON mapping tables, the row-to-JSON writer and their CSV listing.
list(APPEND services_sources
  ${CMAKE_CURRENT_LIST_DIR}/UDeDadosParaJSON.h
  ${CMAKE_CURRENT_LIST_DIR}/UDeDadosParaJSON.cpp
  ${CMAKE_CURRENT_LIST_DIR}/U_MapeamentoDadosPlugBoleto.h
  ${CMAKE_CURRENT_LIST_DIR}/U_MapeamentoDadosPlugBoleto.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UMapeamentoDadosParaJSON.h
  ${CMAKE_CURRENT_LIST_DIR}/UMapeamentoDadosParaJSON.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_row.h
  ${CMAKE_CURRENT_LIST_DIR}/json_row.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_dump.h
  ${CMAKE_CURRENT_LIST_DIR}/json_dump.cpp)
