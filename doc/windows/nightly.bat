@ECHO OFF
REM The board's nightly event: writes the average-user bulletins with tallymon.
REM Change the directories below to the board's own; the board's directory is
REM the one that holds tallymon.cfg. Call it from the event's batch file with
REM CALL C:\BBS\TALLY\NIGHTLY.BAT; it ends with tallymon's exit status.
SETLOCAL
SET BOARD=C:\BBS
SET TALLY=C:\BBS\TALLY
SET LOGS=C:\BBS\LOGS

IF NOT EXIST "%LOGS%\" MD "%LOGS%"
CD /D "%BOARD%"
REM No keyboard and no screen: tallymon writes its progress as plain lines to
REM TALLYMON.LOG and never waits for a key; a failure's report and the line
REM naming the file and its cause go to TALLYMON.ERR.
"%TALLY%\TALLYMON.EXE" < NUL > "%LOGS%\TALLYMON.LOG" 2> "%LOGS%\TALLYMON.ERR"
REM ERRORLEVEL 1 is true for every exit status from 1 up: every failure.
IF ERRORLEVEL 1 GOTO FAILED
ECHO %DATE% %TIME% tallymon: bulletins written >> "%LOGS%\EVENT.LOG"
EXIT /B 0

:FAILED
SET STATUS=%ERRORLEVEL%
ECHO %DATE% %TIME% tallymon failed with error %STATUS%, see %LOGS%\TALLYMON.ERR >> "%LOGS%\EVENT.LOG"
EXIT /B %STATUS%
