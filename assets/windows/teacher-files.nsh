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
