# The settings reader and formatter need neither Qt nor OpenCV, so they are
# part of the cross build too; only the atomic save uses Qt.
target_sources(blankwatch_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/settings_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_syntax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_format.cpp)

if(NOT BLANKWATCH_PLATFORM_ONLY)
  target_sources(blankwatch_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_save.cpp)
endif()
