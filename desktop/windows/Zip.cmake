# Packs GAME_DIR into ZIP below a folder numo/, so that unpacking gives one folder to start
# the game from. Only the game's own files go in: a test's leftovers never do.
cmake_minimum_required(VERSION 3.25)
set(_files numo.exe smfplayer.dll dat/stat.bmp dat/numo.bmp dat/asa.mid dat/sav.dat)
file(GLOB _faces RELATIVE ${GAME_DIR} ${GAME_DIR}/*.ttf)
list(APPEND _files ${_faces})
set(_stage ${ZIP}.stage/numo)
file(REMOVE_RECURSE ${ZIP}.stage)
foreach(_f IN LISTS _files)
  if(NOT EXISTS ${GAME_DIR}/${_f})
    message(FATAL_ERROR "The game folder has no ${_f}")
  endif()
  get_filename_component(_d ${_stage}/${_f} DIRECTORY)
  file(MAKE_DIRECTORY ${_d})
  file(COPY_FILE ${GAME_DIR}/${_f} ${_stage}/${_f})
  file(TOUCH_NOCREATE ${_stage}/${_f})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC touch -d 2026-12-18T00:00:00 -- ${_files}
  WORKING_DIRECTORY ${_stage} COMMAND_ERROR_IS_FATAL ANY)
list(TRANSFORM _files PREPEND numo/)
list(SORT _files)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -X -q -9 ${ZIP} ${_files}
  WORKING_DIRECTORY ${ZIP}.stage COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${ZIP}.stage)
