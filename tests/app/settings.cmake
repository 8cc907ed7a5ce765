# Reader and formatter tests build without Qt (and run under Wine in the cross
# build); the save tests need Qt's QSaveFile.
add_executable(test_settings ${CMAKE_CURRENT_LIST_DIR}/test_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_settings_syntax.cpp)
target_include_directories(test_settings PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_settings PRIVATE blankwatch_settings GTest::gtest_main)
gtest_discover_tests(test_settings DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)

if(NOT BLANKWATCH_PLATFORM_ONLY)
  add_executable(test_settings_save ${CMAKE_CURRENT_LIST_DIR}/test_settings_save.cpp)
  target_include_directories(test_settings_save PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(test_settings_save PRIVATE blankwatch_settings GTest::gtest_main)
  gtest_discover_tests(test_settings_save NO_PRETTY_VALUES)
endif()
