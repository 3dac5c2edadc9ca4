#include "editor/PluginProcessorEditor.h"
#include "plugin/PluginAudioProcessor.h"

PluginProcessorEditor::PluginProcessorEditor (PluginAudioProcessor& owner)
    : AudioProcessorEditor (owner), processorRef (owner)
{
    setSize (700, 560);
}

PluginProcessorEditor::~PluginProcessorEditor() = default;

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff101418));
    g.setColour (juce::Colours::white);
    g.drawText (processorRef.getName(), getLocalBounds(), juce::Justification::centred);
}
