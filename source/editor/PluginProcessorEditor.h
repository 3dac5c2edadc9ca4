#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginAudioProcessor;

/** The plug-in's editor window, bound to one processor. */
class PluginProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /** Creates the editor for the given processor. */
    explicit PluginProcessorEditor (PluginAudioProcessor& owner);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    PluginAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
