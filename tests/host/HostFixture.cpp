/*
 * Finds the built VST3 bundle from the path of its binary, scans it with JUCE's VST3 hosting and
 * creates an instance the way a host would. findParameter then looks up a host parameter of that
 * instance by its name.
 */
#include "HostFixture.h"

namespace tz_test
{
juce::File getBuiltBundle()
{
    // <bundle>/Contents/x86_64-linux/<name>.so
    return juce::File (TZ_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::OwnedArray<juce::PluginDescription> describeBuiltPlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, getBuiltBundle().getFullPathName());
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> createBuiltPlugin (double sampleRate, int blockSize, juce::String& error)
{
    // Only the first description found is instantiated.
    auto found = describeBuiltPlugin();
    if (found.isEmpty())
    {
        error = "no plug-in found in " + getBuiltBundle().getFullPathName();
        return nullptr;
    }
    juce::VST3PluginFormat format;
    // On failure this returns null and fills error with the reason.
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}
} // namespace tz_test
