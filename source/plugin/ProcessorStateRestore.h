#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Hands the processor's part of a host's state to the processor, for the plug-in client, which restores the rest of
    the state (its own bypass switch) only once the processor has taken its part. True when the processor took it;
    false when it refused it, which then changed nothing. With stateOnly set, the bytes must be the processor's state
    and nothing after it, or the processor refuses them: the client sets it for a state without a private section, so
    that a state cut short in that section (which took its mark away) is not taken in part. A processor that cannot
    say so is given any bytes there are and counts as having taken them. */
bool restoreProcessorState (juce::AudioProcessor& processor, const void* data, int sizeInBytes, bool stateOnly);
