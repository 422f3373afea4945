; The class server: the firewall lets the pupils' programs reach its port on a private
; network (the school's), never on a public one; the rule goes with the program.

!define ORMIVAR_SERVER_RULE "Ормивар: сервер класса"
; The server's default port (serve_port).
!define ORMIVAR_SERVER_PORT 8443

Section "-Class server"
  ; An earlier version's rule is replaced, not doubled.
  nsExec::Exec 'netsh advfirewall firewall delete rule name="${ORMIVAR_SERVER_RULE}"'
  Pop $0
  nsExec::Exec 'netsh advfirewall firewall add rule name="${ORMIVAR_SERVER_RULE}" dir=in action=allow protocol=TCP localport=${ORMIVAR_SERVER_PORT} profile=private'
  Pop $0
  DetailPrint "netsh advfirewall: $0"
SectionEnd

Section "un.Class server"
  nsExec::Exec 'netsh advfirewall firewall delete rule name="${ORMIVAR_SERVER_RULE}"'
  Pop $0
SectionEnd
