# The settings reader and formatter need neither Qt nor OpenCV, so they are
# part of the cross build too; only the atomic save uses Qt.
add_library(blankwatch_settings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/settings_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_syntax.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_system_error.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_format.cpp)
target_link_libraries(blankwatch_settings PUBLIC blankwatch_platform nlohmann_json::nlohmann_json)

if(NOT BLANKWATCH_PLATFORM_ONLY)
  target_sources(blankwatch_settings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/settings_save.cpp)
  target_link_libraries(blankwatch_settings PRIVATE Qt6::Core)
endif()
