# common_log: the program log, message dialogs and start-up routines
# (Dialogs, Utils), one implementation with a build profile per program, and
# the command-line requests every program answers (ProgramCommandLine).
add_library(common_log STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramCommandLine.cpp)
target_link_libraries(common_log PUBLIC platform PRIVATE Qt6::Gui vortrel_warnings)
