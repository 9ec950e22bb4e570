# common_depthfile: depth/time record codes, the values a line may carry and the depth/time file writer.
add_library(common_depthfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DepthFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthFile.h
  ${CMAKE_CURRENT_LIST_DIR}/DepthRecord.h
  ${CMAKE_CURRENT_LIST_DIR}/DepthValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthValues.h)
target_link_libraries(common_depthfile PUBLIC common_calib common_log platform PRIVATE vortrel_warnings)
