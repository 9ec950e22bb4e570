# common_calib: the tool calibration record and its files (NQ5Calib) and the
# station math of one static reading (NQ5Proc).
add_library(common_calib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NQ5Calib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NQ5Proc.cpp)
target_link_libraries(common_calib PUBLIC common_log platform PRIVATE vortrel_warnings)
