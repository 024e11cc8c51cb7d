# cmake -DINPUT=<file> -DOUTPUT=<file> -P crlf.cmake: copies a text file with every line ended by
# CR LF, as Windows programs such as Notepad expect (the sources keep LF line ends).
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
