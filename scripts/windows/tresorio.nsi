; The Windows installer of Tresorio (makensis, 64-bit Unicode stubs, Modern UI 2).
; Czech first; English where Windows speaks English (NSIS takes the user's
; language when the installer has it, else the first one).
; The program folder is also the shop's data folder: the settings ini, the
; logs and Backup\ live there. The uninstaller therefore removes only the
; files this installer put there, and an installation over an existing one
; replaces the programs and leaves everything else as it was.
;   makensis -DVERSION=x.y.z -DSOURCE=<folder of the programs, LICENSE.txt, navod\ and guide.nsh>
;            -DOUTFILE=<setup.exe> -DSIZE_KB=<installed size> [-DSIGN_SCRIPT=<sign.sh>] tresorio.nsi
; With SIGN_SCRIPT the uninstaller is signed before it is packed (the
; package script signs the installer itself once it is written).
Unicode true
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not set"
!endif
!ifndef SIZE_KB
  !define SIZE_KB 0
!endif
!define PRODUCT "Tresorio pro Korvi"
!define PUBLISHER "Tresorio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresorio"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Tresorio"
!ifdef SIGN_SCRIPT
  !uninstfinalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
!endif

!include "MUI2.nsh"
!include "${SOURCE}\guide.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tresorio"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUnInstDetails show
BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ABORTWARNING
; The list of what was installed stays until the technician goes on.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_RUN "$INSTDIR\tresorio.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${SOURCE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Czech"
!insertmacro MUI_LANGUAGE "English"

LangString RunText ${LANG_CZECH} "Spustit Tresorio"
LangString RunText ${LANG_ENGLISH} "Run Tresorio"
LangString SecProgramName ${LANG_CZECH} "Program Tresorio"
LangString SecProgramName ${LANG_ENGLISH} "Tresorio"
LangString SecDesktopName ${LANG_CZECH} "Zástupce na ploše"
LangString SecDesktopName ${LANG_ENGLISH} "Desktop shortcut"
LangString DescProgram ${LANG_CZECH} "Okno Tresorio, tresorio-cli.exe pro noční úlohu, návod pro technika a zástupci v nabídce Start."
LangString DescProgram ${LANG_ENGLISH} "The Tresorio window, tresorio-cli.exe for the nightly task, the technician's guide and the Start menu shortcuts."
LangString DescDesktop ${LANG_CZECH} "Zástupce okna Tresorio na ploše všech uživatelů."
LangString DescDesktop ${LANG_ENGLISH} "A shortcut to the Tresorio window on every user's desktop."

; What Windows shows in the installer's properties.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
!macro VersionKeys lang description
  VIAddVersionKey /LANG=${lang} "ProductName" "${PRODUCT}"
  VIAddVersionKey /LANG=${lang} "CompanyName" "${PUBLISHER}"
  VIAddVersionKey /LANG=${lang} "LegalCopyright" "MIT License, The Tresorio authors"
  VIAddVersionKey /LANG=${lang} "FileDescription" "${description}"
  VIAddVersionKey /LANG=${lang} "FileVersion" "${VERSION}"
  VIAddVersionKey /LANG=${lang} "ProductVersion" "${VERSION}"
!macroend
!insertmacro VersionKeys ${LANG_CZECH} "Instalace programu ${PRODUCT}"
!insertmacro VersionKeys ${LANG_ENGLISH} "${PRODUCT} Setup"

; The files the installer puts into the program folder, and nothing else;
; the uninstaller deletes these names one by one.
Section "$(SecProgramName)" SecProgram
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "${SOURCE}\tresorio.exe"
  File "${SOURCE}\tresorio-cli.exe"
  File "${SOURCE}\LICENSE.txt"
  SetOutPath "$INSTDIR\navod"
  !insertmacro PutGuide
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Tresorio"
  CreateShortcut "$SMPROGRAMS\Tresorio\Tresorio pro Korvi.lnk" "$INSTDIR\tresorio.exe"
  CreateShortcut "$SMPROGRAMS\Tresorio\Návod Tresorio.lnk" "$INSTDIR\navod\navod.html"

  ; The program's source of entries in the system's event log.
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\tresorio-cli.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7

  ; The entry of "Aplikace a funkce".
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tresorio.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Not chosen unless the technician ticks it (a silent install makes none).
Section /o "$(SecDesktopName)" SecDesktop
  SetShellVarContext all
  CreateShortcut "$DESKTOP\Tresorio pro Korvi.lnk" "$INSTDIR\tresorio.exe"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(DescProgram)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(DescDesktop)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  ; Only what the installer put here: Backup\, the settings ini and the logs stay.
  Delete "$INSTDIR\tresorio.exe"
  Delete "$INSTDIR\tresorio-cli.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  !insertmacro DeleteGuide
  RMDir "$INSTDIR\navod"
  ; Removed only when nothing else is left in it.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Tresorio\Tresorio pro Korvi.lnk"
  Delete "$SMPROGRAMS\Tresorio\Návod Tresorio.lnk"
  RMDir "$SMPROGRAMS\Tresorio"
  Delete "$DESKTOP\Tresorio pro Korvi.lnk"
  DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
