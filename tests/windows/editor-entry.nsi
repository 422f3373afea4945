; A small installer with the test editor's entries (assets/windows/editor-entry.nsh), placed
; as Ormivar's installer places them: it must build with the macros as they are.
Unicode true
Target amd64-unicode
!include "${NSH}"
Name "ormivar-editor-entry-test"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\ormivar-editor-entry-test"
RequestExecutionLevel admin
SilentInstall silent
SilentUnInstall silent
Var STARTMENU_FOLDER
Var MUI_TEMP

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  StrCpy $STARTMENU_FOLDER "ormivar-editor-entry-test"
  CreateDirectory "$SMPROGRAMS\$STARTMENU_FOLDER"
  !insertmacro OrmivarEditorShortcut
  !insertmacro OrmivarEditorOpenWith
  WriteUninstaller "$INSTDIR\Uninstall.exe"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  StrCpy $MUI_TEMP "ormivar-editor-entry-test"
  !insertmacro OrmivarEditorShortcutRemove
  !insertmacro OrmivarEditorOpenWithRemove
  RMDir "$SMPROGRAMS\$MUI_TEMP"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
