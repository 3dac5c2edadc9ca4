#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/capture/CaptureRingBuffer.h"
#include "engine/fit/TransferFunctionFit.h"
#include "engine/files/TransferFunctionLibrary.h"
#include "engine/fit/TransferFunctionTable.h"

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
    /** Drops fit results still on their way, asks a running fit to stop and waits for its worker, which then ends
        within the work of one bin or one run of the estimator. */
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
    /** Opens the editor; defined with the plug-in target, so that the processor library needs no editor. */
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Takes a state as restoreState does, ignoring any bytes after its tree. */
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Takes a state that getStateInformation wrote: true when the parameters took it; false, changing nothing, when
        the bytes hold no tree of the parameters' type, or one that would not read back once saved, or, when
        treeOnly is set, more bytes than the tree (bytes after it are otherwise ignored). */
    bool restoreState (const void* data, int sizeInBytes, bool treeOnly);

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

    /** True when the ring holds at least as many pairs as "captureLength" asks for. */
    bool isCaptureComplete() const;
    /** Freezes the newest pairs of the ring as the capture and refits. Returns false, and starts no fit, when the
        copy holds fewer recorded pairs than "captureLength" asks for: the writer overran every attempt to copy the
        ring and the last good copy is shorter. */
    bool captureAndRefit();
    /** Aligns the frozen capture with the current parameters and fits it on a worker thread; a request while a fit
        runs is merged into one follow-up fit. Does nothing without a capture. */
    void refitTransferFunction();
    /** Writes the first 16384 values into the table and posts onTransferFunctionChanged; writes nothing when bins
        holds fewer. */
    void writeSmoothedBinsToTransferFunction (const std::vector<double>& bins);
    /** True while a fit runs or its result has not been handed over yet. */
    bool isFitInProgress() const noexcept;

    /** What a fit runs on the worker thread: fitTransferFunction unless a test put something else in. The stop is
        requested once the processor is going away. */
    using FitFunction = std::function<FitResult (const std::vector<double>&, const std::vector<double>&, std::int32_t,
                                                 FitAlgorithm, const FitStop&)>;
    /** Test seam: replaces the function later fits run (for example by one that throws). */
    void setFitFunctionForTesting (FitFunction function);

    /** The table and the stored artist name as "tfunc" file bytes; out stays empty if encoding fails. */
    void serializeTransferFunction (juce::MemoryBlock& out);
    /** Loads "tfunc" file bytes into the table and notifies; bytes that do not decode leave the table as it is. */
    void restoreTransferFunction (const void* data, int size);

    /** Parameter tree, state type "PARAMETERS". */
    juce::AudioProcessorValueTreeState parameters;
    /** The factory and user folders of transfer-function files. */
    std::unique_ptr<TransferFunctionLibrary> transferFunctionLibrary;
    /** Sample pairs of the device under test, newest last. */
    CaptureRingBuffer captureRing;
    /** The current transfer curve, identity until a fit or a file replaces it. */
    TransferFunctionTable transferFunctionTable;
    /** Filled by the editor; posted to the message thread after every table rewrite. */
    std::function<void()> onTransferFunctionChanged;
    /** True when the last block pushed X from the sidechain. */
    std::atomic<bool> sidechainActive{false};

    /** The frozen capture (X). */
    std::vector<double> captureX;
    /** The frozen capture (Y). */
    std::vector<double> captureY;
    /** Raw bins of the last successful fit, re-smoothed by the editor. */
    std::vector<double> rawFitBins;
    /** True once a fit succeeded. */
    bool hasFit = false;

private:
    template <typename SampleType> void captureBlock (juce::AudioBuffer<SampleType>& buffer);

    void handOverFitResult (FitResult result);
    void notifyTransferFunctionChanged();

    FitFunction fitFunction = fitTransferFunction;
    std::thread fitThread;
    std::atomic<bool> fitInProgress{false};
    bool refitPending = false;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);
    // How many of the newest pairs of the frozen capture were really recorded (the rest is zero padding).
    std::int64_t frozenPairCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
