/*
 * Tests saving and restoring the processor's parameter state. getStateInformation appends a binary
 * PARAMETERS value tree to the host's block, and setStateInformation reads such a tree back. The
 * tests check several cases: round trips keep all nine values; unreadable or wrongly typed data
 * change nothing; and non-finite or textual stored values become a number or the parameter's
 * default. They also check that crafted trees at the reader's limits are either refused outright
 * or restored into a state that saves back readably. setPlain and rawValues are shared by every
 * test: one sets a parameter in plain units, the other snapshots all parameters by ID for
 * whole-state comparison.
 */
#include "plugin/PluginAudioProcessor.h"
#include "plugin/ParameterIds.h"
#include "engine/files/SafeValueTreeReader.h"

#include "CraftedValueTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
// Converts the plain value to 0..1 and sets it the way a host change would, so the value reaches
// the parameters state.
void setPlain (PluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* p = processor.parameters.getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
}

// Keyed by parameter ID, so one EXPECT_EQ compares all nine values and reports any one that
// differs; parameters without a range are skipped.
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
    // Every value is moved off its default, so a parameter that fails to restore shows up as a
    // mismatch.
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
    // captureLength index 3 gives 131072 samples, and algorithm index 0 gives code 7.
    EXPECT_EQ (restored.getCaptureLengthInSamples(), 131072);
    EXPECT_EQ (restored.getFitAlgorithmCode(), 7);
}

TEST (ProcessorState, StateIsAParametersTreeAppendedToTheHostsBlock)
{
    PluginAudioProcessor processor;
    // Pre-filling three bytes shows the state is appended after what the host already holds, not
    // written over it.
    juce::MemoryBlock state ("abc", 3);
    processor.getStateInformation (state);
    ASSERT_GT (state.getSize(), 3u);
    EXPECT_EQ (std::memcmp (state.getData(), "abc", 3), 0);
    const auto tree =
        juce::ValueTree::readFromData (static_cast<const char*> (state.getData()) + 3, state.getSize() - 3);
    EXPECT_TRUE (tree.hasType ("PARAMETERS"));
    // The tree is read from offset 3, past the host's bytes, and holds one child per parameter.
    EXPECT_EQ (tree.getNumChildren(), 9);
}

TEST (ProcessorState, GarbageAndTreesOfAnotherTypeChangeNothing)
{
    PluginAudioProcessor processor;
    // Smoothing is moved off its default of 50 so that a restore which reset parameters would be
    // noticed.
    setPlain (processor, param_ids::smoothing, 20.0f);
    const auto before = rawValues (processor);

    // A tree of another type holding the plug-in's parameter children.
    juce::ValueTree other ("SomethingElse");
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", param_ids::smoothing, nullptr);
    child.setProperty ("value", 90.0f, nullptr);
    other.appendChild (child, nullptr);
    juce::MemoryOutputStream stream;
    other.writeToStream (stream);

    // The framework's XML form of a state: "VC2!", the text's size and the text. A short one reads as a tree whose
    // type is "VC2!" and the size's first byte.
    juce::XmlElement xml ("PARAMETERS");
    xml.createNewChildElement ("PARAM")->setAttribute ("id", param_ids::smoothing);
    juce::MemoryBlock xmlForm;
    juce::AudioProcessor::copyXmlToBinary (xml, xmlForm);
    // Keeping the XML form under 128 bytes keeps its size in a single byte, which the case
    // described above depends on.
    ASSERT_LT (xmlForm.getSize(), 128u);

    const char emptyTypeName[] = "\0\x12\x34garbage";
    const struct
    {
        const char* what;
        const void* data;
        std::size_t size;
    } cases[] = {
        {"garbage", emptyTypeName, sizeof (emptyTypeName)},
        {"nothing", nullptr, 0},
        {"a tree of another type", stream.getData(), stream.getDataSize()},
        {"the XML form", xmlForm.getData(), xmlForm.getSize()},
    };
    for (const auto& c : cases)
    {
        processor.setStateInformation (c.data, static_cast<int> (c.size));
        EXPECT_EQ (rawValues (processor), before) << c.what;
        // The stored tree keeps its type, so a tree of another type is never swapped in.
        EXPECT_EQ (processor.parameters.copyState().getType().toString(), "PARAMETERS") << c.what;
    }
}

TEST (ProcessorState, NonFiniteValuesLeaveEveryParameterAsItWas)
{
    PluginAudioProcessor processor;
    const std::pair<const char*, float> changes[] = {
        {"scaleX", -3.3f},       {"scaleY", 12.5f},           {"latencyX", 2.3f},
        {"latencyY", 511.0f},    {"smoothing", 7.0f},         {"captureAlgorithm", 0.0f},
        {"captureLength", 3.0f}, {"visualizationMode", 1.0f}, {"timeWindow", 4.0f}};
    for (const auto& [id, value] : changes)
        setPlain (processor, id, value);
    const auto before = rawValues (processor);

    // A NaN of each sign goes through both the notifying and the plain setter.
    const float nonFinite[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    for (auto* p : processor.getParameters())
    {
        const auto normalised = p->getValue();
        for (const auto v : nonFinite)
        {
            p->setValueNotifyingHost (v);
            p->setValue (v);
        }
        // The normalised value must be exactly what it was before the NaNs.
        EXPECT_EQ (p->getValue(), normalised) << p->getName (100);
    }
    EXPECT_EQ (rawValues (processor), before);

    // What the processor saves reads back through the strict reader.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    PluginAudioProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (rawValues (restored), before);
}

TEST (ProcessorState, AStoredValueThatIsNotFiniteGivesItsDefaultAndTheOthersRestore)
{
    PluginAudioProcessor source;
    setPlain (source, "scaleX", -3.3f);
    setPlain (source, "smoothing", 7.0f);
    setPlain (source, "captureLength", 3.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    const auto saved = juce::ValueTree::readFromData (state.getData(), state.getSize());
    ASSERT_TRUE (saved.isValid());

    // Two texts and one double infinity, each written in turn into three different parameters.
    const juce::var badValues[] = {"nan", "-inf", std::numeric_limits<double>::infinity()};
    for (const auto& badValue : badValues)
    {
        for (const char* badId : {"latencyY", "smoothing", "captureLength"})
        {
            auto tree = saved.createCopy();
            tree.getChildWithProperty ("id", badId).setProperty ("value", badValue, nullptr);
            juce::MemoryOutputStream stream;
            tree.writeToStream (stream);

            PluginAudioProcessor restored;
            // The parameter is first moved to 1, so ending at the default shows the default was
            // written rather than the old value kept.
            setPlain (restored, badId, 1.0f);
            restored.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));

            auto expected = rawValues (source);
            auto* parameter = restored.parameters.getParameter (badId);
            // The expected value is the default turned back into plain units; every other
            // parameter must match the source.
            expected[badId] = parameter->convertFrom0to1 (parameter->getDefaultValue());
            EXPECT_EQ (rawValues (restored), expected) << badId << " " << badValue.toString();
        }
    }
}
// A value stored as text reads as its leading number (0 when there is none), the parameter's default when that is
// not finite, whatever its length or exponent. JUCE's reader overflowed an int on these exponents
// (UndefinedBehaviorSanitizer stops there), and read the first as 0 and the hundreds of zeros as 1e17.
TEST (ProcessorState, AValueStoredAsTextReadsAsItsNumberOrTheDefault)
{
    PluginAudioProcessor source;
    juce::MemoryBlock state;
    source.getStateInformation (state);
    const auto saved = juce::ValueTree::readFromData (state.getData(), state.getSize());
    ASSERT_TRUE (saved.isValid());

    // A 1 followed by 1100 zeros, far past any float's range.
    const auto longOne = "1" + std::string (1100, '0');
    const struct
    {
        const char* id;
        std::string text;
        float expected;
    } cases[] = {
        {"smoothing", "1e2147483648", 50.0f}, {"smoothing", "-1e2147483648", 50.0f},
        {"smoothing", longOne, 50.0f},        {"smoothing", "1e-2147483649", 1.0f},
        {"smoothing", " 7 ", 7.0f},           {"smoothing", "2.5e1", 25.0f},
        {"smoothing", "abc", 1.0f},           {"scaleX", "-3.3", -3.3f},
        {"scaleX", "1e2147483648", 0.0f},     {"latencyY", "1e400", 0.0f},
        {"captureLength", "3", 3.0f},         {"captureLength", longOne, 2.0f},
    };

    for (const auto& c : cases)
    {
        auto tree = saved.createCopy();
        tree.getChildWithProperty ("id", c.id).setProperty ("value", juce::String (c.text), nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);

        PluginAudioProcessor restored;
        setPlain (restored, c.id, 1.0f);
        restored.setStateInformation (stream.getData(), static_cast<int> (stream.getDataSize()));
        EXPECT_NEAR (restored.parameters.getRawParameterValue (c.id)->load(), c.expected, 1e-4f)
            << c.id << " = " << c.text.substr (0, 40);
    }
}

// Text that a host hands over for a parameter (a value typed into its own controls) reads the same way, and
// whole numbers beyond the int range as the nearest int instead of wrapping as JUCE's reader did.
TEST (ProcessorState, TextFromTheHostReadsAsItsNumber)
{
    PluginAudioProcessor processor;
    const struct
    {
        const char* id;
        const char* text;
        float expectedPlain;
    } cases[] = {
        {"scaleX", "1e2147483648", 36.0f},   {"scaleX", "-1e2147483648", -36.0f},
        {"scaleX", "1e-2147483649", 0.0f},   {"scaleX", "-3.3 dB", -3.3f},
        {"latencyX", "2.5e2", 250.0f},       {"smoothing", "-2147483648", 1.0f},
        {"smoothing", "4294967346", 100.0f}, {"smoothing", "7", 7.0f},
        {"captureLength", "128k", 3.0f},
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // getValueForText answers in 0..1, so the result is turned back into plain units before
        // comparing.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.expectedPlain, 1e-4f)
            << c.id << " = " << c.text;
    }
}

// Writes the tree's binary form into a fresh block, the form that the readers in these tests take.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream stream (block, false);
    tree.writeToStream (stream);
    return block;
}

TEST (ProcessorState, CraftedStatesChangeNothing)
{
    PluginAudioProcessor processor;
    // Two parameters are moved off their defaults, so a refused tree that still reset or changed
    // anything would show up.
    setPlain (processor, param_ids::smoothing, 20.0f);
    setPlain (processor, param_ids::scaleY, 6.0f);
    const auto before = rawValues (processor);

    // The bounds are the reader's own limits, so the generated trees sit at and just past what it
    // accepts.
    const tz_test::ValueTreeBounds bounds{maxValueTreeValues, maxValueTreeProperties, maxValueTreeDistinctNames,
                                          maxValueTreeNestingDepth};
    for (const auto& c : tz_test::craftedValueTrees ("PARAMETERS", 128 * 1024, bounds))
    {
        // Trees marked as restoring are covered by the next test; here only the ones that must be
        // refused are fed in.
        if (c.restores)
            continue;
        processor.setStateInformation (c.bytes.data(), static_cast<int> (c.bytes.size()));
        EXPECT_EQ (rawValues (processor), before) << c.what;
    }
}

// A state the plug-in takes is one it can read back once it is saved: the parameters missing from it are added as
// it is taken, and a tree at the reader's limits would otherwise be written back in a form no later restore accepts
// (the project's parameters lost at the next load).
TEST (ProcessorState, WhatATakenStateSavesAsReadsBack)
{
    const tz_test::ValueTreeBounds bounds{maxValueTreeValues, maxValueTreeProperties, maxValueTreeDistinctNames,
                                          maxValueTreeNestingDepth};
    for (const auto& c : tz_test::craftedValueTrees ("PARAMETERS", 128 * 1024, bounds))
    {
        if (!c.restores)
            continue;
        PluginAudioProcessor processor;
        processor.setStateInformation (c.bytes.data(), static_cast<int> (c.bytes.size()));
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // The saved bytes must pass the same strict reader that restores use.
        EXPECT_TRUE (readValueTreeSafely (saved.getData(), saved.getSize()).isValid()) << c.what;
    }
}

TEST (ProcessorState, StatesOfOlderAndNewerVersionsRestore)
{
    PluginAudioProcessor source;
    setPlain (source, param_ids::scaleX, -3.3f);
    setPlain (source, param_ids::smoothing, 7.0f);
    setPlain (source, param_ids::captureLength, 3.0f);
    setPlain (source, param_ids::timeWindow, 4.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    const auto saved = juce::ValueTree::readFromData (state.getData(), state.getSize());
    ASSERT_TRUE (saved.isValid());
    PluginAudioProcessor fresh;
    const auto defaults = rawValues (fresh);

    // A newer version: properties of its own on the root and on every parameter, more parameters, other nodes.
    auto newer = saved.createCopy();
    for (int i = 0; i < 6; ++i)
        newer.setProperty ("extra" + juce::String (i), i, nullptr);
    for (auto child : newer)
        for (int i = 0; i < 12; ++i)
            child.setProperty ("attribute" + juce::String (i), "text", nullptr);
    for (int i = 0; i < 200; ++i)
    {
        juce::ValueTree parameter ("PARAM");
        parameter.setProperty ("id", "future" + juce::String (i), nullptr);
        parameter.setProperty ("value", 0.5, nullptr);
        newer.appendChild (parameter, nullptr);
    }
    juce::ValueTree editor ("EDITOR");
    for (int i = 0; i < 20; ++i)
        editor.setProperty ("setting" + juce::String (i), i, nullptr);
    juce::ValueTree layout ("LAYOUT");
    layout.setProperty ("width", 900, nullptr);
    editor.appendChild (layout, nullptr);
    newer.appendChild (editor, nullptr);

    // An older version: fewer parameters, and one stored without its value.
    auto older = saved.createCopy();
    older.removeChild (older.getChildWithProperty ("id", param_ids::timeWindow), nullptr);
    older.getChildWithProperty ("id", param_ids::captureLength).removeProperty ("value", nullptr);

    auto expectedOlder = rawValues (source);
    expectedOlder[param_ids::timeWindow] = defaults.at (param_ids::timeWindow);
    expectedOlder[param_ids::captureLength] = defaults.at (param_ids::captureLength);

    const struct
    {
        const char* what;
        juce::ValueTree tree;
        std::map<juce::String, float> expected;
    } cases[] = {
        {"as saved", saved, rawValues (source)},
        {"newer", newer, rawValues (source)},
        {"older", older, expectedOlder},
    };

    for (const auto& c : cases)
    {
        const auto bytes = streamOf (c.tree);
        // ASSERT first that the bytes pass the reader's checks, so each case tests restoring and
        // not the reader refusing the tree.
        ASSERT_TRUE (isValueTreeStreamSafe (bytes.getData(), bytes.getSize())) << c.what;
        PluginAudioProcessor restored;
        restored.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
        EXPECT_EQ (rawValues (restored), c.expected) << c.what;
    }
}
} // namespace
