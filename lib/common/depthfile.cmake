# common_depthfile: depth/time record codes and the depth/time file writer.
add_library(common_depthfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DepthFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthFile.h
  ${CMAKE_CURRENT_LIST_DIR}/DepthRecord.h)
target_link_libraries(common_depthfile PUBLIC platform PRIVATE vortrel_warnings)
if(TARGET common_log)
  target_link_libraries(common_depthfile PUBLIC common_log)
  target_compile_definitions(common_depthfile PRIVATE VORTREL_HAVE_COMMON_LOG)
endif()
