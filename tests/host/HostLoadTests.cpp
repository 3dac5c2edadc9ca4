/*
 * Loads the built VST3 bundle the way a host does and checks what it reports and how it behaves.
 * It covers the plug-in's description, and the class ids and categories read straight from the
 * factory through dlopen. It also checks the parameter list with bypass last, bit-exact
 * pass-through of audio, and state saved from one instance and restored into a fresh one. Most
 * cases get a wrapped instance from createBuiltPlugin. The class-id case drives the binary's
 * exported entry points itself and must call them in order: ModuleEntry, GetPluginFactory, release
 * of the factory, ModuleExit, then dlclose.
 */
#include "HostFixture.h"

#include <gtest/gtest.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <limits>
#include <dlfcn.h>

namespace
{
using namespace tz_test;

TEST (HostLoad, FactoryDescribesTheProduct)
{
    auto found = describeBuiltPlugin();
    // Exactly one description is expected; on failure the bundle's path is printed, so a wrong
    // build location shows at once.
    ASSERT_EQ (found.size(), 1) << getBuiltBundle().getFullPathName();
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Tessaline Zevev");
    EXPECT_EQ (d.manufacturerName, "Quillmere");
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
}

TEST (HostLoad, ClassIdsCarryManufacturerAndPluginCodes)
{
    // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at first
    // use; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    auto* handle = dlopen (TZ_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto exitFn = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));
    ASSERT_TRUE (entry != nullptr && exitFn != nullptr && getFactory != nullptr);
    // ModuleEntry must succeed before the factory is fetched; it is paired with exitFn at the end
    // of the case.
    ASSERT_TRUE (entry (handle));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Quillmere");

    std::vector<std::string> categories;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo;
        ASSERT_EQ (factory->getClassInfo (i, &classInfo), Steinberg::kResultOk);
        categories.emplace_back (classInfo.category);
        // cid is 16 bytes; for each class its last eight must be these eight characters, whatever
        // the first eight hold.
        EXPECT_EQ (std::memcmp (classInfo.cid + 8, "QLMRTSLP", 8), 0) << classInfo.category;
        EXPECT_STREQ (classInfo.name, "Tessaline Zevev");
    }
    // The audio module class must come first and the controller second, with no other classes.
    EXPECT_EQ (categories, (std::vector<std::string>{"Audio Module Class", "Component Controller Class"}));

    factory->release();
    exitFn();
    dlclose (handle);
}

TEST (HostLoad, NineParametersPlusBypass)
{
    juce::String error;
    auto plugin = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    const juce::StringArray expected{"Scale X",    "Scale Y",           "Latency X",      "Latency Y",
                                     "Smoothing",  "Capture Algorithm", "Capture Length", "Visualization Mode",
                                     "Time Window"};
    juce::StringArray names;
    for (auto* p : plugin->getParameters())
        names.add (p->getName (100));
    ASSERT_EQ (names.size(), 10) << names.joinIntoString (", ");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (names[i], expected[i]);
    EXPECT_EQ (names[9], "Bypass");
    EXPECT_NE (plugin->getBypassParameter(), nullptr);
}

TEST (HostLoad, AudioPassesThroughBitForBit)
{
    juce::String error;
    auto plugin = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    plugin->prepareToPlay (48000.0, 512);

    // The buffer gets as many channels as the wider of the two buses, so processBlock can read
    // every input and write every output.
    const auto channels = juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 4);
    juce::Random random (7);
    juce::AudioBuffer<float> buffer (channels, 512);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    // 1.0e-41 lies below the smallest normal float, so it is subnormal; a build that flushed
    // denormals to zero would turn it into 0 and fail the compare.
    buffer.setSample (0, 3, 1.0e-41f);
    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);

    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    // Channels are compared as raw bytes, so even 0.0 against -0.0 or a changed subnormal counts
    // as a difference.
    for (int c = 0; c < plugin->getTotalNumOutputChannels(); ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), 512 * sizeof (float)), 0)
            << "channel " << c;
    plugin->releaseResources();
}

TEST (HostLoad, StateRoundTripThroughTheHost)
{
    juce::String error;
    auto source = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (source, nullptr) << error;
    auto* smoothing = findParameter (*source, "Smoothing");
    auto* length = findParameter (*source, "Capture Length");
    ASSERT_TRUE (smoothing != nullptr && length != nullptr);
    // getValueForText turns the displayed 26 into the normalized value, and normalized values are
    // what the restored instance is compared on.
    smoothing->setValueNotifyingHost (smoothing->getValueForText ("26"));
    length->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    source->getStateInformation (state);

    auto restored = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_NEAR (findParameter (*restored, "Smoothing")->getValue(), smoothing->getValue(), 1.0e-6);
    EXPECT_NEAR (findParameter (*restored, "Capture Length")->getValue(), 1.0f, 1.0e-6);
}

TEST (HostLoad, ANaNFromTheHostLeavesItsParameterAndTheSavedStateIntact)
{
    juce::String error;
    auto source = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (source, nullptr) << error;
    source->prepareToPlay (48000.0, 512);
    auto* smoothing = findParameter (*source, "Smoothing");
    auto* length = findParameter (*source, "Capture Length");
    auto* latency = findParameter (*source, "Latency X");
    ASSERT_TRUE (smoothing != nullptr && length != nullptr && latency != nullptr);
    smoothing->setValueNotifyingHost (smoothing->getValueForText ("26"));
    length->setValueNotifyingHost (1.0f);
    latency->setValueNotifyingHost (latency->getValueForText ("2.5"));
    const auto latencyBefore = latency->getValue();
    // A non-zero value here rules out the restore passing merely because Latency X fell back to
    // its default of 0.
    ASSERT_GT (latencyBefore, 0.0f);

    // The host hands the NaN to the edit controller at once and to the processor with the next block.
    latency->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    juce::AudioBuffer<float> buffer (
        juce::jmax (source->getTotalNumInputChannels(), source->getTotalNumOutputChannels()), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // Silent input is enough here, because the block only serves to carry the pending NaN to the
    // processor.
    source->processBlock (buffer, midi);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    source->releaseResources();

    auto restored = createBuiltPlugin (48000.0, 512, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_NEAR (findParameter (*restored, "Smoothing")->getValue(), smoothing->getValue(), 1.0e-6);
    EXPECT_NEAR (findParameter (*restored, "Capture Length")->getValue(), 1.0f, 1.0e-6);
    // Exact equality is required: the NaN must have been dropped, so the saved state holds the
    // last finite value.
    EXPECT_EQ (findParameter (*restored, "Latency X")->getValue(), latencyBefore);
}
} // namespace
