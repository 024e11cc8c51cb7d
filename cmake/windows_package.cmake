# The Windows download, one ZIP file per architecture (cpack -G ZIP in the build directory): the
# two programs at its top, README.md, LICENSE and the manual pages as plain text with Windows
# line ends.
find_program(GROFF groff REQUIRED)
foreach(page tallymon tallyset)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND sh -c "${GROFF} -man -Tascii -P-cbou \"$0\" | sed 's/$/\\r/' > \"$1\""
            ${PROJECT_SOURCE_DIR}/doc/${page}.1 ${text}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${page}.1 VERBATIM)
  list(APPEND windows_manual_pages ${text})
endforeach()
add_custom_target(windows_manual_pages ALL DEPENDS ${windows_manual_pages})
install(FILES ${windows_manual_pages} ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "tallymon-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
