// What the plug-in target adds to the processor library: the editor the processor opens and the processor the
// host creates. Kept out of the processor library so that the editor can depend on the processor, not the reverse.
#include "editor/PluginProcessorEditor.h"
#include "plugin/PluginAudioProcessor.h"

juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
