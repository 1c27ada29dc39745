# SOAP client bindings of the outside services and the carrier platform's data contracts.
# The tables are text files compiled in; services/soap_bindings.cpp reads them at load.
set(_soap_tables ${CMAKE_CURRENT_SOURCE_DIR}/soap/bindings.txt
                 ${CMAKE_CURRENT_SOURCE_DIR}/soap/carrier_contracts.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_soap_tables})
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/soap/bindings.txt SOAP_BINDINGS_TEXT)
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/soap/carrier_contracts.txt SOAP_CARRIER_CONTRACTS_TEXT)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/soap/soap_tables.cpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/soap_tables.cpp @ONLY)
list(APPEND services_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/soap_bindings.h
  ${CMAKE_CURRENT_SOURCE_DIR}/soap_bindings.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/soap_tables.cpp)
list(APPEND services_links vexal::soap)
