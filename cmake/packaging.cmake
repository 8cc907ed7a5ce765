# Install layout for Linux desktops and the Debian package built from it by
# `cpack -G DEB`. The executables' own install rules sit next to their targets.

if(NOT TARGET blankwatch OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

set(BLANKWATCH_MAINTAINER "blankwatch maintainers <maintainers@blankwatch.invalid>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <email>\"")

set(_blankwatch_packaging ${PROJECT_SOURCE_DIR}/packaging)

# The desktop entry starts the launcher, which finds the program and the example
# settings relative to its own folder; these paths must stay in step with it.
install(PROGRAMS ${_blankwatch_packaging}/blankwatch-launcher DESTINATION bin)
install(FILES ${_blankwatch_packaging}/blankwatch.desktop DESTINATION share/applications)
install(FILES ${_blankwatch_packaging}/blankwatch.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/config.example.json
        DESTINATION share/doc/blankwatch)
# The launcher copies from here: systems set up to leave out /usr/share/doc
# (minimal and container images) must still get working settings.
install(FILES ${PROJECT_SOURCE_DIR}/config.example.json DESTINATION share/blankwatch)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blankwatch)
set(CPACK_PACKAGE_VENDOR "blankwatch")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${BLANKWATCH_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "watch a framed screen area for blank exam answers and award zero")
# Debian wants description lines short; CPack turns the blank line into " .".
set(CPACK_PACKAGE_DESCRIPTION
    "blankwatch helps teachers who mark scanned exam answers on screen. The
marker frames the part of the screen that shows the answer sheet; whenever
that part shows a blank page, blankwatch counts it, sounds a short tone and
clicks the marking application's zero-points control. It only reads screen
pixels and sends mouse clicks, and needs an X11 session.

试卷空白监控系统：供在屏幕上阅卷的老师使用。先框选显示答题卡的屏幕区域，
此后每当该区域显示空白答卷，程序就计数、发出提示音，并替您点击阅卷软件的
“0分”按钮。它只读取屏幕像素、发送鼠标点击，需要 X11 会话。")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLANKWATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own Chinese texts (the message boxes' 确定 and 取消): a data package,
# so the library scan can't find it. The scanned libraries are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Without a Chinese font every text of the windows shows as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")

include(CPack)
