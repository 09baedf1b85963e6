#pragma once
// The game's audio as a sound component sees it: the channels its sounds play on, by id
// (0 is no channel). The live world's audio implements it; tests use a recording double.
#include <cstdint>

// A channel of the sound system that plays one sound.
class SoundChannel;

class GameAudio {
public:
    virtual ~GameAudio() = default;

    // Forgets the channel's sound and fades the channel out.
    virtual void stopSound(uint64_t channelId) = 0;
};
