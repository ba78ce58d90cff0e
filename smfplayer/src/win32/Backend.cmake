# The player on Windows' own MIDI output (winmm): the exported calls (SmfPlayer), the tune's
# file (TuneFile) and the player's own thread, which sends the tune to the device
# (PlayerThread). smfplayer.dll beside numo.exe, linked statically (see the top
# CMakeLists.txt), so that it needs no runtime DLL of its own.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(smfplayer SHARED ${_dir}/SmfPlayer.cpp ${_dir}/TuneFile.cpp ${_dir}/PlayerThread.cpp)
target_include_directories(smfplayer PUBLIC include)
target_compile_definitions(smfplayer PRIVATE SMFPLAYER_BUILDING)
target_link_libraries(smfplayer PRIVATE smfplayer_core Threads::Threads winmm)
set_target_properties(smfplayer PROPERTIES
  PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${NUMO_GAME_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
