#include "plugin/PluginAudioProcessor.h"
#include "plugin/ParameterIds.h"
#include "engine/files/SafeValueTreeReader.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
// Created once and never destroyed: the framework's own shutdown objects are statics too, and their order of
// destruction at exit is not ours to choose.
PluginAudioProcessor& getProcessor()
{
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* processor = new PluginAudioProcessor();
    juce::ignoreUnused (juceInitialiser);
    return *processor;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = getProcessor();
    processor.setStateInformation (data, static_cast<int> (size > INT_MAX ? INT_MAX : size));

    // Read the parameters back the way the host and the engine do. Every value stays finite, so the state the
    // processor saves always reads back.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (!readValueTreeSafely (state.getData(), state.getSize()).isValid())
        __builtin_trap();
    for (auto* parameter : processor.getParameters())
        if (!std::isfinite (parameter->getValue()))
            __builtin_trap();
    const auto samples = processor.getCaptureLengthInSamples();
    if (samples != 16384 && samples != 32768 && samples != 65536 && samples != 131072)
        __builtin_trap();
    const auto code = processor.getFitAlgorithmCode();
    if (code != 0 && code != 7)
        __builtin_trap();
    (void)processor.getSmoothingAmount();
    (void)processor.getRawParameterAsDouble (param_ids::latencyX);
    (void)processor.getRawParameterAsDouble (param_ids::latencyY);
    return 0;
}
