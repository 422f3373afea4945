; The teacher's own QWST.txt in the program's folder outlives an update and an uninstall;
; the sample lives in examples\ and is copied beside the program only where none is.

; Before an earlier version's uninstaller runs: it deletes QWST.txt by name.
!macro OrmivarKeepTeachersTest DIR
  IfFileExists "${DIR}\QWST.txt" 0 +3
    Delete "${DIR}\QWST.txt.ormivar-kept"
    Rename "${DIR}\QWST.txt" "${DIR}\QWST.txt.ormivar-kept"
!macroend

; After the files are in place.
!macro OrmivarPlaceTest
  IfFileExists "$INSTDIR\QWST.txt.ormivar-kept" 0 ormivar_sample
    Delete "$INSTDIR\QWST.txt"
    Rename "$INSTDIR\QWST.txt.ormivar-kept" "$INSTDIR\QWST.txt"
  ormivar_sample:
  IfFileExists "$INSTDIR\QWST.txt" +2 0
    CopyFiles /SILENT "$INSTDIR\examples\QWST.txt" "$INSTDIR\QWST.txt"
!macroend

; On uninstall: the sample copied at install goes, a test the teacher put there stays.
!macro OrmivarRemoveSample
  ClearErrors
  FileOpen $R1 "$INSTDIR\QWST.txt" r
  IfErrors ormivar_kept
  FileOpen $R2 "$INSTDIR\examples\QWST.txt" r
  IfErrors ormivar_close1
  ormivar_compare:
    ClearErrors
    FileReadByte $R1 $R3
    IfErrors 0 ormivar_more
      ClearErrors
      FileReadByte $R2 $R4
      IfErrors ormivar_same ormivar_differ
    ormivar_more:
    ClearErrors
    FileReadByte $R2 $R4
    IfErrors ormivar_differ
    StrCmp $R3 $R4 ormivar_compare ormivar_differ
  ormivar_same:
    FileClose $R2
    FileClose $R1
    Delete "$INSTDIR\QWST.txt"
    Goto ormivar_kept
  ormivar_differ:
    FileClose $R2
  ormivar_close1:
    FileClose $R1
  ormivar_kept:
!macroend

; /LAB=PATH: the lab's settings file, copied as %ProgramData%\ormivar\ormivar.conf (the
; settings of every user of this PC), so that one command line installs a lab PC. Without
; it an earlier lab file stays as it is. A PATH that cannot be copied is said, and the
; installer ends with status 2.
!include "FileFunc.nsh"
!macro OrmivarLabFile
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LAB=" $R1
  IfErrors ormivar_lab_done
  ; The known folder the program reads, not the environment's word for it: every user's
  ; (an administrator's install is of that context already).
  SetShellVarContext all
  StrCpy $R2 $APPDATA
  IfFileExists "$R1" 0 ormivar_lab_failed
  CreateDirectory "$R2\ormivar"
  ClearErrors
  CopyFiles /SILENT "$R1" "$R2\ormivar\ormivar.conf"
  IfErrors ormivar_lab_failed
  DetailPrint "Файл настроек класса: $R2\ormivar\ormivar.conf"
  Goto ormivar_lab_done
  ormivar_lab_failed:
    DetailPrint "Файл настроек класса не скопирован: $R1"
    MessageBox MB_ICONSTOP|MB_OK "Файл настроек класса не скопирован: $R1" /SD IDOK
    SetErrorLevel 2
  ormivar_lab_done:
!macroend
