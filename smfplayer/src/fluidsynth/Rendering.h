#pragma once
// A tune rendered offline, once through, to a WAV file (see SmfPlayerRenderToWav).
#include <string>

namespace smfplayer {

int RenderToWav(const std::string& midiPath, const std::string& wavPath);

}  // namespace smfplayer
