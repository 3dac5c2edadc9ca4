#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/CaptureRingBuffer.h"
#include "engine/TransferFunctionTable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

/** The plug-in instance the host sees: three buses, nine parameters, audio pass-through that records the
    device's input (sidechain channel 0) and output (main channel 0) into the capture ring. */
class PluginAudioProcessor : public juce::AudioProcessor
{
public:
    /** Declares the buses, builds the parameter tree and the engine objects. */
    PluginAudioProcessor();
    /** Drops fit results still on their way and waits for a running fit. */
    ~PluginAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The nine host parameters in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** "captureLength" as a number of samples: 16384, 32768, 65536 or 131072. */
    int getCaptureLengthInSamples() const;
    /** "captureAlgorithm" as the estimator code: 7 for "ODR", 0 for "Mean". */
    std::uint8_t getFitAlgorithmCode() const;
    /** "smoothing" truncated toward zero. */
    int getSmoothingAmount() const;
    /** A parameter's raw plain value widened to double (used for the latencies). */
    double getRawParameterAsDouble (const juce::String& parameterID) const;

    /** Parameter tree, state type "PARAMETERS". */
    juce::AudioProcessorValueTreeState parameters;
    /** Sample pairs of the device under test, newest last. */
    CaptureRingBuffer captureRing;
    /** The current transfer curve, identity until a fit or a file replaces it. */
    TransferFunctionTable transferFunctionTable;
    /** Filled by the editor; posted to the message thread after every table rewrite. */
    std::function<void()> onTransferFunctionChanged;
    /** True when the last block pushed X from the sidechain. */
    std::atomic<bool> sidechainActive { false };

    /** The frozen capture (X). */
    std::vector<double> captureX;
    /** The frozen capture (Y). */
    std::vector<double> captureY;
    /** Raw bins of the last successful fit, re-smoothed by the editor. */
    std::vector<double> rawFitBins;
    /** True once a fit succeeded. */
    bool hasFit = false;

private:
    template <typename SampleType>
    void captureBlock (juce::AudioBuffer<SampleType>& buffer);

    juce::AudioBuffer<double> scratchBuffer;

    std::thread fitThread;
    std::atomic<bool> fitInProgress { false };
    bool refitPending = false;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
