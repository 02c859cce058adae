; The Windows installer of Tresorio (makensis, 64-bit Unicode stubs).
; The program folder is also the shop's data folder: the settings ini, the
; logs and Backup\ live there. The uninstaller therefore removes only the
; files this installer put there, and an installation over an existing one
; replaces the programs and leaves everything else as it was.
;   makensis -DVERSION=x.y.z -DSOURCE=<folder of the programs> -DOUTFILE=<setup.exe> tresorio.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!ifndef VERSION
  !error "VERSION is not set"
!endif
!define PRODUCT "Tresorio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tresorio"
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Tresorio"

Name "Tresorio pro Korvi ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tresorio"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUnInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The files the installer puts into the program folder, and nothing else;
; the uninstaller deletes these names one by one.
!macro PutProgram name
  File "${SOURCE}\${name}"
!macroend

Section "Tresorio"
  SetShellVarContext all
  SetRegView 64
  SetOutPath "$INSTDIR"
  !insertmacro PutProgram "tresorio.exe"
  !insertmacro PutProgram "tresorio-cli.exe"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Tresorio"
  CreateShortcut "$SMPROGRAMS\Tresorio\Tresorio pro Korvi.lnk" "$INSTDIR\tresorio.exe"

  ; The program's source of entries in the system's event log.
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\tresorio-cli.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tresorio pro Korvi"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tresorio"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  SetRegView 64
  ; Only what the installer put here: Backup\, the settings ini and the logs stay.
  Delete "$INSTDIR\tresorio.exe"
  Delete "$INSTDIR\tresorio-cli.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Removed only when nothing else is left in it.
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Tresorio\Tresorio pro Korvi.lnk"
  RMDir "$SMPROGRAMS\Tresorio"
  DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
