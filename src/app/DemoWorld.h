#pragma once

namespace velmora {

class SimulatedAudioHardware;

// A small machine to mix on when no audio server is reachable: two
// applications playing tones, a microphone, headphones, the speakers (the
// default output) and the virtual microphone.
void populateDemoWorld(SimulatedAudioHardware& hardware);

} // namespace velmora
