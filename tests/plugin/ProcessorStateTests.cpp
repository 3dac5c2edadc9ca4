#include "plugin/PluginAudioProcessor.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
void setPlain (PluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

std::map<juce::String, float> rawValues (PluginAudioProcessor& processor)
{
    std::map<juce::String, float> values;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] =
                processor.parameters.getRawParameterValue (ranged->getParameterID())->load();
    return values;
}

TEST (ProcessorState, RoundTripRestoresAllNineParameters)
{
    PluginAudioProcessor source;
    const std::pair<const char*, float> changes[] = {
        {param_ids::scaleX, -3.3f},       {param_ids::scaleY, 12.5f},           {param_ids::latencyX, 2.3f},
        {param_ids::latencyY, 511.0f},    {param_ids::smoothing, 7.0f},         {param_ids::captureAlgorithm, 0.0f},
        {param_ids::captureLength, 3.0f}, {param_ids::visualizationMode, 1.0f}, {param_ids::timeWindow, 4.0f}};
    for (const auto& [id, value] : changes)
        setPlain (source, id, value);

    juce::MemoryBlock state;
    source.getStateInformation (state);

    PluginAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (rawValues (restored), rawValues (source));
    EXPECT_EQ (restored.getCaptureLengthInSamples(), 131072);
    EXPECT_EQ (restored.getFitAlgorithmCode(), 7);
}

TEST (ProcessorState, StateIsAParametersTreeAppendedToTheHostsBlock)
{
    PluginAudioProcessor processor;
    juce::MemoryBlock state ("abc", 3);
    processor.getStateInformation (state);
    ASSERT_GT (state.getSize(), 3u);
    EXPECT_EQ (std::memcmp (state.getData(), "abc", 3), 0);
    const auto tree =
        juce::ValueTree::readFromData (static_cast<const char*> (state.getData()) + 3, state.getSize() - 3);
    EXPECT_TRUE (tree.hasType ("PARAMETERS"));
    EXPECT_EQ (tree.getNumChildren(), 9);
}

TEST (ProcessorState, GarbageIsIgnoredAndAnyValidTreeIsAccepted)
{
    PluginAudioProcessor processor;
    setPlain (processor, param_ids::smoothing, 20.0f);
    const auto before = rawValues (processor);

    const char emptyTypeName[] = "\0\x12\x34garbage";
    processor.setStateInformation (emptyTypeName, static_cast<int> (sizeof (emptyTypeName)));
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (rawValues (processor), before);

    // A valid tree of another type replaces the state: its parameter children are what count.
    juce::ValueTree other ("SomethingElse");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", param_ids::smoothing, nullptr);
    child.setProperty ("value", 90.0f, nullptr);
    other.appendChild (child, nullptr);
    juce::MemoryOutputStream stream;
    other.writeToStream (stream);
    processor.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
    EXPECT_EQ (processor.getSmoothingAmount(), 90);
}
} // namespace
