# The Windows download, one ZIP file per architecture (cpack -G ZIP in the build directory): the
# two programs at its top and, for a Windows SysOp, README.txt, LICENSE.txt, the manuals
# tallymon.txt and tallyset.txt, a sample tallymon.cfg and nightly.bat, all with CR LF line ends
# (doc/windows/ and LICENSE keep LF). scripts/run-windows-tests makes both ZIPs with
# SOURCE_DATE_EPOCH from the last commit, checks their contents and makes them again elsewhere
# for the same bytes.
set(windows_text_files
  doc/windows/README.txt=README.txt
  LICENSE=LICENSE.txt
  doc/windows/tallymon.txt=tallymon.txt
  doc/windows/tallyset.txt=tallyset.txt
  doc/windows/tallymon.cfg=tallymon.cfg
  doc/windows/nightly.bat=nightly.bat)
foreach(pair ${windows_text_files})
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/windows/${name})
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source} -DOUTPUT=${text}
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake VERBATIM)
  list(APPEND windows_download_texts ${text})
endforeach()
add_custom_target(windows_download_texts ALL DEPENDS ${windows_download_texts})
install(FILES ${windows_download_texts} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "tallymon-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
