# common_serial: the serial link (fSerial), written against the platform's port
# interface; no widgets.
# common_serial_ui: appending text to log-like edits, the link's echo into them, and
# the port combo box in which a port is chosen or typed.
add_library(common_serial STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fSerial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fSerialExchange.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PortNotices.cpp)
target_link_libraries(common_serial PUBLIC common_log platform PRIVATE Qt6::Gui vortrel_warnings)

add_library(common_serial_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ui/AppendText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/fSerialEcho.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/PortCombo.cpp)
target_link_libraries(common_serial_ui PUBLIC common_serial Qt6::Widgets PRIVATE vortrel_warnings)
