#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tz_test
{
/** The bundle folder of the built plug-in ("Tessaline Zevev.vst3"). */
juce::File getBuiltBundle();

/** Scans the built bundle with JUCE's VST3 hosting; empty when it cannot be read. */
juce::OwnedArray<juce::PluginDescription> describeBuiltPlugin();

/** Creates an instance of the built plug-in, as a host would; null on failure (with the reason in error). */
std::unique_ptr<juce::AudioPluginInstance> createBuiltPlugin (double sampleRate, int blockSize, juce::String& error);

/** A host parameter by its name, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
} // namespace tz_test
