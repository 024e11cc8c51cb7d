# Makes the README's pictures from the programs' screens in a fresh demo board and compares them
# with the checked-in ones in IMAGES (or, with UPDATE, puts them there).
#   cmake -DMAKE_SAMPLE_DATA=... -DSCREEN_SVG=... -DWORK=<scratch dir> -DIMAGES=<doc/images>
#         [-DUPDATE=ON] -P pictures.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/board")
execute_process(COMMAND "${MAKE_SAMPLE_DATA}" "${WORK}/board" OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_sample_data failed: ${status}")
endif()
set(stale "")
foreach(picture bulletin tallyset)
  execute_process(COMMAND "${SCREEN_SVG}" ${picture} "${WORK}/board" "${WORK}/${picture}.svg"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "screen_svg ${picture} failed: ${status}")
  endif()
  if(UPDATE)
    file(COPY_FILE "${WORK}/${picture}.svg" "${IMAGES}/${picture}.svg")
  else()
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${picture}.svg"
                            "${IMAGES}/${picture}.svg" RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      list(APPEND stale "${picture}.svg")
    endif()
  endif()
endforeach()
if(stale)
  list(JOIN stale ", " names)
  message(FATAL_ERROR "${IMAGES}: ${names} no longer show what the programs draw; "
                      "rewrite them with 'cmake --build --preset dev --target pictures' and "
                      "look at them before committing")
endif()
