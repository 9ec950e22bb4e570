# common_about_ui: the about form the programs share and the maker's logo.
add_library(common_about_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ui/AboutForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/AboutForm.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/Logo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/Logo.h)
target_link_libraries(common_about_ui PUBLIC common_log platform platform_ui Qt6::Widgets PRIVATE vortrel_warnings)
