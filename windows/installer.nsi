; The per-user installer of the Windows program (scripts/build-windows passes
; VERSION, APPDIR: the program folder, OUTFILE).
;
; Per user, without administrator rights: into the user's own program folder
; (%LOCALAPPDATA%\Programs), the Start-menu entry in the user's own Start menu,
; the uninstall entry under HKCU. Uninstalling removes what the installer put
; there and what the program made of its own (its font cache) and nothing
; else: the user's own state files live in
; %LOCALAPPDATA%\NorvikanSoftware\LinkwachtRidezivaza, outside the program
; folder, and stay.
;
; Silent: setup.exe /S [/D=folder]   uninstall: Uninstall.exe /S

Unicode true
; 64-bit stubs: a 64-bit Windows (and Wine without its 32-bit half) runs them.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Linkwacht Vizazerova"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\LinkwachtVizazerova"
!define EXE "bin\LinkwachtRidezivaza.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\LinkwachtVizazerova"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${APPDIR}\share\linkwacht-ridezivaza\assets\linkwacht-ridezivaza.ico"
!define MUI_UNICON "${APPDIR}\share\linkwacht-ridezivaza\assets\linkwacht-ridezivaza.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

; The program's own parts of its folder: what an update replaces and what
; uninstalling removes. Never the folder recursively: a user may have chosen
; a folder that holds files of their own.
!macro REMOVE_PROGRAM_FILES
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\lib"
  RMDir /r "$INSTDIR\share"
  RMDir /r "$INSTDIR\Beispielprotokolle"
  Delete "$INSTDIR\LIESMICH.txt"
  Delete "$INSTDIR\LICENSE.txt"
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

; $R0 = 1 when $INSTDIR holds anything but an earlier install of ours: its
; bin, lib and share would be replaced on install and removed on uninstall.
Function IsForeignFolder
  StrCpy $R0 0
  IfFileExists "$INSTDIR\${EXE}" done
  FindFirst $R1 $R2 "$INSTDIR\*.*"
  loop:
    StrCmp $R2 "" close
    StrCmp $R2 "." next
    StrCmp $R2 ".." next
    StrCpy $R0 1
    Goto close
  next:
    FindNext $R1 $R2
    Goto loop
  close:
    FindClose $R1
  done:
FunctionEnd

; The folder page: no "Weiter" for a folder with files of somebody else's.
Function .onVerifyInstDir
  Call IsForeignFolder
  StrCmp $R0 1 0 +2
    Abort
FunctionEnd

Section "Programm"
  SetShellVarContext current
  ; A silent install (/D=) passes no folder page: the same check here.
  Call IsForeignFolder
  StrCmp $R0 1 0 +3
    MessageBox MB_ICONSTOP "Der Ordner $INSTDIR enthält bereits andere Dateien. Bitte einen leeren Ordner oder den Ordner einer früheren Installation wählen." /SD IDOK
    Abort
  !insertmacro REMOVE_PROGRAM_FILES
  SetOutPath "$INSTDIR"
  File /r "${APPDIR}\*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Norvikan Software"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  !insertmacro REMOVE_PROGRAM_FILES
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: what the user put there stays.
  RMDir "$INSTDIR"
  ; The font cache is made beside the fonts, in share (removed above); a
  ; program folder it could not write to had it among the user's files. That
  ; cache goes, the state files stay, their folders only when empty.
  RMDir /r "$LOCALAPPDATA\NorvikanSoftware\LinkwachtRidezivaza\fontconfig-cache"
  RMDir "$LOCALAPPDATA\NorvikanSoftware\LinkwachtRidezivaza"
  RMDir "$LOCALAPPDATA\NorvikanSoftware"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
