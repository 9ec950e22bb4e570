# common_calib: the tool calibration record and its files (NQ5Calib), the
# station math of one static reading (NQ5Proc) and the parser of the tool's
# calibration dump (CalibrationDump).
add_library(common_calib STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NQ5Calib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NQ5Proc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalibrationDump.cpp)
target_link_libraries(common_calib PUBLIC common_log platform PRIVATE vortrel_warnings)
