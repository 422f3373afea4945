@echo off
rem The class server from the Start menu: the test beside the program, or the file dropped
rem on the entry; the results in the teacher's Documents; the window stays open to the end.
setlocal
set "test=%~dp0QWST.txt"
if not "%~1"=="" set "test=%~1"
"%~dp0ormivar.com" --serve "%test%" --results "%USERPROFILE%\Documents\Ormivar"
pause
