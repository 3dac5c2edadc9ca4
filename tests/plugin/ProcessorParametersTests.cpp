/*
 * Checks the processor's face toward the host: the nine parameters in host order with their IDs,
 * names, ranges, defaults and choice texts, and how parameter values turn into engine values. It
 * also covers the fixed identity and program answers and which bus layouts the processor accepts.
 * Parameters are reached both by index through getParameters and by ID through the parameters
 * state, and the tests need the two to agree.
 */
#include "plugin/PluginAudioProcessor.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
// One expected parameter, compared field by field against what the processor reports.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, interval, defaultValue;
    int numSteps; // 0 for continuous parameters
};

TEST (ProcessorParameters, NineParametersInHostOrderWithTheirRangesAndDefaults)
{
    // The IDs and item texts are written out here: they are what hosts automate and saved states hold.
    const ParameterRow rows[] = {
        {"scaleX", "Scale X", -36.0f, 36.0f, 0.01f, 0.0f, 0},
        {"scaleY", "Scale Y", -36.0f, 36.0f, 0.01f, 0.0f, 0},
        {"latencyX", "Latency X", 0.0f, 512.0f, 0.01f, 0.0f, 0},
        {"latencyY", "Latency Y", 0.0f, 512.0f, 0.01f, 0.0f, 0},
        {"smoothing", "Smoothing", 1.0f, 100.0f, 1.0f, 50.0f, 100},
        {"captureAlgorithm", "Capture Algorithm", 0.0f, 1.0f, 1.0f, 1.0f, 2},
        {"captureLength", "Capture Length", 0.0f, 3.0f, 1.0f, 2.0f, 4},
        {"visualizationMode", "Visualization Mode", 0.0f, 1.0f, 1.0f, 0.0f, 2},
        {"timeWindow", "Time Window", 0.0f, 4.0f, 1.0f, 2.0f, 5},
    };

    PluginAudioProcessor processor;
    const auto& params = processor.getParameters();
    // ASSERT rather than EXPECT, so the loop below never indexes past the parameter list.
    ASSERT_EQ (params.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& row = rows[i];
        // The cast yields nullptr for a parameter without a normalisable range, and ASSERT_NE
        // stops the test before it is dereferenced.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        // 100 is the longest name the host may accept, so the full name is compared untruncated.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 0) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
        EXPECT_FALSE (p->isMetaParameter()) << row.id;
        EXPECT_EQ (p->getLabel(), juce::String()) << row.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum) << row.id;
        EXPECT_EQ (range.end, row.maximum) << row.id;
        EXPECT_EQ (range.interval, row.interval) << row.id;
        EXPECT_EQ (range.skew, 1.0f) << row.id;
        // The raw value is in plain units. For example, captureLength's default 2 is the index of
        // "64k" among its choices, not a sample count.
        EXPECT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue) << row.id;
        // Continuous rows carry 0 and skip the step check.
        if (row.numSteps > 0)
        {
            EXPECT_EQ (p->getNumSteps(), row.numSteps) << row.id;
        }
    }

    // Parameters 5 to 8 are choices, and index 4, smoothing, is checked below as an integer
    // parameter.
    auto* algorithm = dynamic_cast<juce::AudioParameterChoice*> (params[5]);
    auto* length = dynamic_cast<juce::AudioParameterChoice*> (params[6]);
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (params[7]);
    auto* window = dynamic_cast<juce::AudioParameterChoice*> (params[8]);
    ASSERT_TRUE (algorithm && length && mode && window);
    EXPECT_EQ (algorithm->choices, juce::StringArray ({"ODR", "Mean"}));
    EXPECT_EQ (length->choices, juce::StringArray ({"16k", "32k", "64k", "128k"}));
    EXPECT_EQ (mode->choices, juce::StringArray ({"tfunc", "time"}));
    EXPECT_EQ (window->choices, juce::StringArray ({"500", "1k", "2k", "4k", "8k"}));
    EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (params[4]), nullptr);
}

TEST (ProcessorParameters, DefaultsConvertToTheEngineValues)
{
    PluginAudioProcessor processor;
    // The default length index 2 maps to 65536 samples, and the default algorithm index 1 ("Mean")
    // maps to code 0.
    EXPECT_EQ (processor.getCaptureLengthInSamples(), 65536);
    EXPECT_EQ (processor.getFitAlgorithmCode(), 0); // "Mean"
    EXPECT_EQ (processor.getSmoothingAmount(), 50);
    EXPECT_EQ (processor.getRawParameterAsDouble (param_ids::latencyX), 0.0);
}

TEST (ProcessorParameters, ConversionsFollowTheParameterValues)
{
    struct Row
    {
        int lengthIndex;
        int expectedSamples;
        int algorithmIndex;
        int expectedCode;
    };
    // Length index n gives 16384 shifted left by n, e.g. 3 gives 131072. Algorithm index 0 ("ODR")
    // gives code 7 and index 1 ("Mean") gives 0.
    const Row rows[] = {{0, 16384, 0, 7}, {1, 32768, 1, 0}, {2, 65536, 0, 7}, {3, 131072, 1, 0}};

    PluginAudioProcessor processor;
    // setValueNotifyingHost takes a 0..1 value, so the plain value goes through the parameter's
    // range first.
    auto set = [&processor] (const char* id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    };

    for (const auto& row : rows)
    {
        set (param_ids::captureLength, static_cast<float> (row.lengthIndex));
        set (param_ids::captureAlgorithm, static_cast<float> (row.algorithmIndex));
        EXPECT_EQ (processor.getCaptureLengthInSamples(), row.expectedSamples);
        EXPECT_EQ (processor.getFitAlgorithmCode(), row.expectedCode);
    }

    set (param_ids::smoothing, 73.0f);
    EXPECT_EQ (processor.getSmoothingAmount(), 73);
    set (param_ids::latencyY, 2.3f);
    // The parameter stores floats, so the expected value is 2.3f widened to double; the double
    // literal 2.3 would not match exactly.
    EXPECT_EQ (processor.getRawParameterAsDouble (param_ids::latencyY), static_cast<double> (2.3f));
}

TEST (ProcessorParameters, IdentityAndProgramsAsTheHostSeesThem)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Tessaline Zevev");
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getLatencySamples(), 0);

    ASSERT_EQ (processor.getBusCount (true), 2);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Every bus is checked to be enabled by default with a stereo default layout.
    for (auto* bus : {processor.getBus (true, 0), processor.getBus (true, 1), processor.getBus (false, 0)})
    {
        EXPECT_TRUE (bus->isEnabledByDefault());
        EXPECT_EQ (bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
    }
}

TEST (ProcessorParameters, BusLayoutRules)
{
    using Set = juce::AudioChannelSet;
    struct Row
    {
        const char* name;
        Set in, sidechain, out;
        bool accepted;
    };
    // The rows accept equal mono or stereo input and output with a sidechain that is off, mono or
    // stereo. They refuse an output wider than the input, a 5.1 layout and a three-channel
    // sidechain.
    const Row rows[] = {
        {"stereo, sidechain off", Set::stereo(), Set::disabled(), Set::stereo(), true},
        {"stereo, mono sidechain", Set::stereo(), Set::mono(), Set::stereo(), true},
        {"stereo, stereo sidechain", Set::stereo(), Set::stereo(), Set::stereo(), true},
        {"mono, stereo sidechain", Set::mono(), Set::stereo(), Set::mono(), true},
        {"mono in, stereo out", Set::mono(), Set::stereo(), Set::stereo(), false},
        {"5.1 out", Set::create5point1(), Set::stereo(), Set::create5point1(), false},
        {"three-channel sidechain", Set::stereo(), Set::createLCR(), Set::stereo(), false},
    };

    // One processor serves all rows because checkBusesLayoutSupported only answers for the layout
    // and does not apply it.
    PluginAudioProcessor processor;
    for (const auto& row : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.inputBuses.add (row.sidechain);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), row.accepted) << row.name;
    }
}
} // namespace
