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
REM TALLYMON.LOG, after the line with the night's date and time, and never
REM waits for a key; a failure's report and the line naming the file and its
REM cause go to TALLYMON.ERR. Both hold the last night; EVENT.LOG keeps one
REM dated line for every night. Every line of the three ends in CR LF.
>"%LOGS%\TALLYMON.LOG" ECHO %DATE% %TIME% tallymon started in %BOARD%
"%TALLY%\TALLYMON.EXE" < NUL >> "%LOGS%\TALLYMON.LOG" 2> "%LOGS%\TALLYMON.ERR"
REM ERRORLEVEL 1 is true for every exit status from 1 up: every failure.
IF ERRORLEVEL 1 GOTO FAILED
>>"%LOGS%\EVENT.LOG" ECHO %DATE% %TIME% tallymon: bulletins written
EXIT /B 0

:FAILED
SET STATUS=%ERRORLEVEL%
>>"%LOGS%\EVENT.LOG" ECHO %DATE% %TIME% tallymon failed with error %STATUS%, see %LOGS%\TALLYMON.ERR
EXIT /B %STATUS%
