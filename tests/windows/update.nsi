; A small installer that places and removes the sample as Ormivar's does, with the macros of
; assets/windows/teacher-files.nsh. /DOLD builds the earlier kind: the sample beside the
; program, removed by name on uninstall.
Unicode true
Target amd64-unicode
!include "${NSH}"
Name "ormivar-update-test"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\ormivar-update-test"
RequestExecutionLevel admin
SilentInstall silent
SilentUnInstall silent

Function .onInit
  ReadRegStr $0 HKLM "Software\ormivar-update-test" "Uninstaller"
  StrCmp $0 "" done
  StrCpy $3 $INSTDIR
  !insertmacro OrmivarKeepTeachersTest $3
  ExecWait '"$0" /S _?=$3'
  done:
FunctionEnd

Section
  SetOutPath "$INSTDIR"
!ifdef OLD
  File "/oname=QWST.txt" "${SAMPLE}"
!else
  SetOutPath "$INSTDIR\examples"
  File "/oname=QWST.txt" "${SAMPLE}"
  SetOutPath "$INSTDIR"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\ormivar-update-test" "Uninstaller" "$INSTDIR\Uninstall.exe"
!ifndef OLD
  !insertmacro OrmivarPlaceTest
  !insertmacro OrmivarLabFile
!endif
SectionEnd

Section "Uninstall"
!ifdef OLD
  Delete "$INSTDIR\QWST.txt"
!else
  !insertmacro OrmivarRemoveSample
  Delete "$INSTDIR\examples\QWST.txt"
  RMDir "$INSTDIR\examples"
!endif
  Delete "$INSTDIR\Uninstall.exe"
  DeleteRegKey HKLM "Software\ormivar-update-test"
  RMDir "$INSTDIR"
SectionEnd
