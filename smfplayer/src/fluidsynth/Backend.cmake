# The player on FluidSynth. One file a job: the exported calls (SmfPlayer), FluidSynth found
# at run time (FluidSynthLibrary), the SoundFont and its loader (SoundFontLoader), the tune's
# file (TuneFile), the synthesizer set up for the tunes (Engine), the player's own thread
# (PlayerThread) and the offline rendering (Rendering).
set(_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(smfplayer SHARED ${_dir}/SmfPlayer.cpp ${_dir}/FluidSynthLibrary.cpp ${_dir}/SoundFontLoader.cpp
  ${_dir}/TuneFile.cpp ${_dir}/Engine.cpp ${_dir}/PlayerThread.cpp ${_dir}/Rendering.cpp)
target_include_directories(smfplayer PUBLIC include)
target_compile_definitions(smfplayer PRIVATE SMFPLAYER_BUILDING)
# FluidSynth is opened at run time (see SmfPlayer.cpp), so only its header is used here:
# linking it would load its sixty-odd libraries with the game. --no-undefined makes a
# direct call to it, bypassing the run-time table, a link error instead of a silent
# dependency on someone else having loaded it.
target_include_directories(smfplayer PRIVATE $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(smfplayer PRIVATE $<TARGET_PROPERTY:PkgConfig::FLUIDSYNTH,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(smfplayer PRIVATE smfplayer_core Threads::Threads ${CMAKE_DL_LIBS})
target_link_options(smfplayer PRIVATE -Wl,--no-undefined -Wl,--version-script=${_dir}/exports.map)
set_property(TARGET smfplayer APPEND PROPERTY LINK_DEPENDS ${_dir}/exports.map)
set_target_properties(smfplayer PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${NUMO_GAME_DIR}
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
