/*
 * Our own processor decides whether to take the bytes; any other processor gets non-empty bytes
 * and always counts as having taken them.
 */
#include "plugin/ProcessorStateRestore.h"
#include "plugin/PluginAudioProcessor.h"

bool restoreProcessorState (juce::AudioProcessor& processor, const void* data, int sizeInBytes, bool stateOnly)
{
    if (auto* own = dynamic_cast<PluginAudioProcessor*> (&processor))
        return own->restoreState (data, sizeInBytes, stateOnly);
    if (sizeInBytes > 0)
        processor.setStateInformation (data, sizeInBytes);
    return true;
}
