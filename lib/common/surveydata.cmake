# common_surveydata: the survey data file's header and record lines, which the
# field program checks a download against and the processing program reads.
add_library(common_surveydata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SurveyLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SurveyLayout.h)
target_link_libraries(common_surveydata PUBLIC common_log platform Qt6::Core PRIVATE vortrel_warnings)
