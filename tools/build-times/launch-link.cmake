# Included after project() by tools/build-times/measure: links go through the recorder too.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK ${CMAKE_CURRENT_LIST_DIR}/record)
