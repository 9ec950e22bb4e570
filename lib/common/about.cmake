# common_about_ui: the about form the programs share, the maker's logo, the
# programs' icons drawn from their own pictures, and the showing of the help file.
add_library(common_about_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ui/AboutForm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/AboutForm.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/Logo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/Logo.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/ProgramHelp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/ProgramHelp.h
  ${CMAKE_CURRENT_LIST_DIR}/ui/ProgramIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui/ProgramIcon.h)
target_link_libraries(common_about_ui PUBLIC common_log platform platform_ui Qt6::Widgets PRIVATE Qt6::Svg
  vortrel_warnings)
