; The Windows installer: for the current user only, without administrator
; rights, as a school PC allows. It puts the program in the user's own program
; folder, the example settings in %APPDATA%\blankwatch (the folder the Start
; menu's shortcut starts the program in, because it reads ./config.json), and
; an uninstaller that leaves the settings and saved records unless asked.
;   makensis -DVERSION=0.1.0 -DSTAGE=<unpacked package> -DOUTFILE=<setup.exe> installer.nsi
Unicode true
; 64-bit, like the program: a 64-bit Windows runs it, and so does a Wine without its 32-bit part.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define PRODUCT "试卷空白监控系统"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\blankwatch"
!define SETTINGS "$APPDATA\blankwatch"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\blankwatch"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "blankwatch ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "blankwatch"
VIAddVersionKey /LANG=2052 "LegalCopyright" "开源软件，所用库的许可证见 licenses 文件夹"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "将为当前用户安装${PRODUCT}（blankwatch ${VERSION}），不需要管理员权限。$\r$\n$\r$\n程序装在您自己的程序文件夹中；设置文件 config.json 放在 ${SETTINGS}，开始菜单中的“${PRODUCT}”在这个文件夹中启动程序。已有的设置不会被覆盖。$\r$\n$\r$\n请先关闭正在运行的${PRODUCT}，然后点“下一步”。"
!define MUI_FINISHPAGE_RUN "$INSTDIR\blankwatch.exe"
!define MUI_FINISHPAGE_RUN_FUNCTION StartFromSettingsFolder
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\使用说明.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "查看使用说明"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "卸载程序总会删除程序文件和开始菜单中的“${PRODUCT}”。设置文件夹 ${SETTINGS}（config.json、blankwatch.log 和保存在那里的截图）默认保留，只有勾选下面一项时才一并删除。您保存到其他文件夹（例如“文档”）的空白卷记录总会保留。"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "SimpChinese"

; The program and its libraries, as in the zip.
Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File /r /x config.json "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The example settings, only where the user has none yet.
    CreateDirectory "${SETTINGS}"
    SetOutPath "${SETTINGS}"
    SetOverwrite off
    File "${STAGE}\config.json"
    SetOverwrite on

    ; The shortcut starts in the folder that is the output path now: the settings folder.
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\blankwatch.exe" "" "$INSTDIR\blankwatch.exe" 0 \
        SW_SHOWNORMAL "" "在屏幕上阅卷时，自动给空白答卷 0 分"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "blankwatch"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\blankwatch.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; As the shortcut does: in the settings folder.
Function StartFromSettingsFolder
    SetOutPath "${SETTINGS}"
    Exec '"$INSTDIR\blankwatch.exe"'
FunctionEnd

Section "un.程序文件和开始菜单项" SecUnProgram
    SectionIn RO
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Only what the installer put there: a folder the user chose may hold more.
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\imageformats"
    RMDir /r "$INSTDIR\translations"
    RMDir /r "$INSTDIR\licenses"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\blankwatch.exe"
    Delete "$INSTDIR\blankwatch-calibrate.exe"
    Delete "$INSTDIR\使用说明.txt"
    ; Left by a start in the program's own folder with a config.json put there.
    Delete "$INSTDIR\blankwatch.log"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.同时删除设置文件夹（${SETTINGS}）" SecUnSettings
    RMDir /r "${SETTINGS}"
SectionEnd

; A silent uninstall (/S) keeps the settings folder, as the page does unticked;
; /REMOVESETTINGS ticks it, for those who script the removal.
Function un.onInit
    ${un.GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "/REMOVESETTINGS" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecUnSettings}
    ${EndIf}
FunctionEnd
