; The test editor (ormivar.exe --edit): a Start-menu entry beside «Ормивар», and the editor
; among «Открыть с помощью» for a question file (*.txt), taken away by the uninstaller.
; A file name holds no colon: the entry «Ормивар: редактор тестов» is named with a dash,
; its description keeps the colon.

!define OrmivarEditorProgId "Ormivar.QuestionFile.Edit"

; Inside the Start-menu block, where $STARTMENU_FOLDER is the chosen folder.
!macro OrmivarEditorShortcut
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Ормивар — редактор тестов.lnk" \
    "$INSTDIR\ormivar.exe" "--edit" "$INSTDIR\ormivar.exe" 0 SW_SHOWNORMAL "" \
    "Ормивар: редактор тестов"
!macroend

; In the uninstaller's Start-menu block, where $MUI_TEMP is that folder.
!macro OrmivarEditorShortcutRemove
  Delete "$SMPROGRAMS\$MUI_TEMP\Ормивар — редактор тестов.lnk"
!macroend

; «Открыть с помощью»: a class of its own, offered for .txt beside the teacher's own editor,
; never made the default for .txt.
!macro OrmivarEditorOpenWith
  WriteRegStr SHCTX "Software\Classes\${OrmivarEditorProgId}" "" "Файл вопросов Ормивара"
  WriteRegStr SHCTX "Software\Classes\${OrmivarEditorProgId}\DefaultIcon" "" "$INSTDIR\ormivar.exe,0"
  WriteRegStr SHCTX "Software\Classes\${OrmivarEditorProgId}\Application" "ApplicationName" \
    "Ормивар: редактор тестов"
  WriteRegStr SHCTX "Software\Classes\${OrmivarEditorProgId}\shell\open" "FriendlyAppName" \
    "Ормивар: редактор тестов"
  WriteRegStr SHCTX "Software\Classes\${OrmivarEditorProgId}\shell\open\command" "" \
    '"$INSTDIR\ormivar.exe" --edit "%1"'
  WriteRegStr SHCTX "Software\Classes\.txt\OpenWithProgids" "${OrmivarEditorProgId}" ""
!macroend

!macro OrmivarEditorOpenWithRemove
  DeleteRegValue SHCTX "Software\Classes\.txt\OpenWithProgids" "${OrmivarEditorProgId}"
  DeleteRegKey SHCTX "Software\Classes\${OrmivarEditorProgId}"
!macroend
