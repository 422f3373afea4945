; The class server: its Start-menu entry, and the firewall's rule that lets the pupils'
; programs reach its port on a private network (the school's), never on a public one; both
; go with the program.

!define ORMIVAR_SERVER_RULE "Ормивар: сервер класса"
; The server's default port (serve_port).
!define ORMIVAR_SERVER_PORT 8443
; A shortcut's name is a file name, which has no colon.
!define ORMIVAR_SERVER_LINK "Ормивар — сервер класса.lnk"

Section "-Class server"
  ; Beside the others, in the folder of the Start-menu page (unless it said none).
  !insertmacro MUI_STARTMENU_WRITE_BEGIN Application
    CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\${ORMIVAR_SERVER_LINK}" "$INSTDIR\server.cmd" "" "$INSTDIR\ormivar.exe" 0
  !insertmacro MUI_STARTMENU_WRITE_END
  ; An earlier version's rule is replaced, not doubled.
  nsExec::Exec 'netsh advfirewall firewall delete rule name="${ORMIVAR_SERVER_RULE}"'
  Pop $0
  nsExec::Exec 'netsh advfirewall firewall add rule name="${ORMIVAR_SERVER_RULE}" dir=in action=allow protocol=TCP localport=${ORMIVAR_SERVER_PORT} profile=private'
  Pop $0
  DetailPrint "netsh advfirewall: $0"
SectionEnd

; Before the uninstaller's own section, which removes the Start-menu folder only if empty.
Section "un.Class server"
  !insertmacro MUI_STARTMENU_GETFOLDER Application $R0
  Delete "$SMPROGRAMS\$R0\${ORMIVAR_SERVER_LINK}"
  nsExec::Exec 'netsh advfirewall firewall delete rule name="${ORMIVAR_SERVER_RULE}"'
  Pop $0
SectionEnd
