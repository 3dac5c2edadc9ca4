#include "plugin/PluginAudioProcessor.h"
#include "engine/files/ArtistSettingsStore.h"
#include "engine/capture/CaptureAlignment.h"
#include "engine/files/SafeValueTreeReader.h"
#include "engine/files/TransferFunctionPreset.h"
#include "plugin/FiniteValueParameter.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeNumberReader.h"
#include "plugin/ParameterIds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <system_error>

namespace
{
const juce::String productName{"Tessaline Zevev"};

const char* const transferFunctionFolderName = "Transfer Functions";

// A folder the system does not provide stays empty rather than becoming a path at the root.
juce::File transferFunctionFolderIn (const juce::File& makerFolder)
{
    return makerFolder == juce::File() ? juce::File() : makerFolder.getChildFile (transferFunctionFolderName);
}

// Choice parameters: nearest integer, halves away from zero, limited to the item range.
int readChoiceIndex (const juce::AudioProcessorValueTreeState& tree, const juce::String& id, int maxIndex)
{
    const auto* raw = tree.getRawParameterValue (id);
    const auto value = raw != nullptr ? raw->load() : 0.0f;
    if (!std::isfinite (value))
        return 0;
    return juce::jlimit (0, maxIndex, static_cast<int> (std::lround (value)));
}

// True when the state that `tree` becomes as the parameters' tree takes it (each parameter missing from it added as
// a "PARAM" node with its id and value) reads back once saved. A tree at the reader's limits would otherwise be taken
// and written back in a form that no later restore accepts.
bool readsBackOnceTaken (const juce::ValueTree& tree, const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    auto taken = tree.createCopy();
    for (auto* parameter : parameters)
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        auto child = taken.getChildWithProperty ("id", ranged->getParameterID());
        if (!child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", ranged->getParameterID(), nullptr);
            taken.appendChild (child, nullptr);
        }
        if (!child.hasProperty ("value"))
            child.setProperty ("value", 0.0, nullptr);
    }

    juce::MemoryOutputStream saved;
    taken.writeToStream (saved);
    return readValueTreeSafely (saved.getData(), saved.getDataSize()).isValid();
}

// A parameter value from a host state: a number as it is, text as the number it starts with (0 when there is none),
// read without JUCE's reader of numbers in text, which overflows on long exponents.
double readStoredValue (const juce::var& value)
{
    if (value.isString())
        return platform::readLeadingNumber (value.toString().toStdString()).value;
    return static_cast<double> (value);
}

// Text that a host hands over for a parameter (typed into its own controls): read as JUCE's default reads it, the
// number it starts with, without that reader's overflow on long exponents and wrap-around of whole numbers.
float readFloatParameterText (const juce::String& text)
{
    const auto value = platform::readLeadingNumber (text.toStdString()).value;
    return static_cast<float> (juce::jlimit (-static_cast<double> (FLT_MAX), static_cast<double> (FLT_MAX), value));
}

// The same for a whole number: one beyond the int range reads as the nearest int.
int readIntParameterText (const juce::String& text)
{
    return platform::readLeadingInteger (text.toStdString());
}

// Index of the last item of a choice parameter.
template <std::size_t itemCount> constexpr int lastIndexOf (const std::array<const char*, itemCount>&)
{
    return static_cast<int> (itemCount) - 1;
}
} // namespace

PluginAudioProcessor::PluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    transferFunctionLibrary = std::make_unique<TransferFunctionLibrary> (
        [this] (juce::MemoryBlock& out, const juce::File&) { serializeTransferFunction (out); },
        [this] (const void* data, int size, const juce::File&) { restoreTransferFunction (data, size); },
        [] { return juce::String(); }, [] (const juce::String&) {}, "tfunc",
        transferFunctionFolderIn (platform::getCommonMakerFolder()),
        transferFunctionFolderIn (platform::getUserMakerFolder()));
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // The flag is also the running fit's stop request, so the join below waits only for the fit to notice it.
    aliveFlag->store (false);
    if (fitThread.joinable())
        fitThread.join();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginAudioProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&layout] (const char* id, const char* name, float start, float end)
    {
        layout.add (std::make_unique<FiniteValueParameter<juce::AudioParameterFloat>> (
            juce::ParameterID{id, 0}, name, Range (start, end, 0.01f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withValueFromStringFunction (readFloatParameterText)));
    };
    const auto addChoice = [&layout] (const char* id, const char* name, const auto& items, int defaultIndex)
    {
        layout.add (std::make_unique<FiniteValueParameter<juce::AudioParameterChoice>> (
            juce::ParameterID{id, 0}, name, juce::StringArray (items.data(), static_cast<int> (items.size())),
            defaultIndex));
    };

    addFloat (param_ids::scaleX, "Scale X", -36.0f, 36.0f);
    addFloat (param_ids::scaleY, "Scale Y", -36.0f, 36.0f);
    addFloat (param_ids::latencyX, "Latency X", 0.0f, 512.0f);
    addFloat (param_ids::latencyY, "Latency Y", 0.0f, 512.0f);
    layout.add (std::make_unique<FiniteValueParameter<juce::AudioParameterInt>> (
        juce::ParameterID{param_ids::smoothing, 0}, "Smoothing", 1, 100, 50,
        juce::AudioParameterIntAttributes().withValueFromStringFunction (readIntParameterText)));
    addChoice (param_ids::captureAlgorithm, "Capture Algorithm", param_choices::captureAlgorithm, 1);
    addChoice (param_ids::captureLength, "Capture Length", param_choices::captureLength, 2);
    addChoice (param_ids::visualizationMode, "Visualization Mode", param_choices::visualizationMode, 0);
    addChoice (param_ids::timeWindow, "Time Window", param_choices::timeWindow, 2);
    return layout;
}

int PluginAudioProcessor::getCaptureLengthInSamples() const
{
    return 16384 << readChoiceIndex (parameters, param_ids::captureLength, lastIndexOf (param_choices::captureLength));
}

std::uint8_t PluginAudioProcessor::getFitAlgorithmCode() const
{
    const auto index =
        readChoiceIndex (parameters, param_ids::captureAlgorithm, lastIndexOf (param_choices::captureAlgorithm));
    return index == 0 ? std::uint8_t{7} : std::uint8_t{0};
}

int PluginAudioProcessor::getSmoothingAmount() const
{
    const auto value = getRawParameterAsDouble (param_ids::smoothing);
    return std::isfinite (value) ? static_cast<int> (std::trunc (value)) : 0;
}

double PluginAudioProcessor::getRawParameterAsDouble (const juce::String& parameterID) const
{
    const auto* raw = parameters.getRawParameterValue (parameterID);
    return raw != nullptr ? static_cast<double> (raw->load()) : 0.0;
}

bool PluginAudioProcessor::isCaptureComplete() const
{
    return captureRing.totalWritten.load() >= static_cast<std::int64_t> (getCaptureLengthInSamples());
}

bool PluginAudioProcessor::captureAndRefit()
{
    const auto capacity = captureRing.capacity;

    captureX.resize (static_cast<size_t> (capacity));
    captureY.resize (static_cast<size_t> (capacity));
    // The copy itself says how much of it was recorded: an answer from an older snapshot holds fewer pairs than
    // have been pushed by now.
    frozenPairCount = captureRing.readLatest (captureX.data(), captureY.data(), capacity);

    if (frozenPairCount < static_cast<std::int64_t> (getCaptureLengthInSamples()))
        return false;

    refitTransferFunction();
    return true;
}

void PluginAudioProcessor::refitTransferFunction()
{
    if (captureX.empty())
        return;

    if (fitInProgress.load())
    {
        refitPending = true;
        return;
    }

    // Only pairs that were really recorded take part, whatever length is asked for now.
    const auto available = std::min (
        {static_cast<std::int64_t> (captureX.size()), static_cast<std::int64_t> (captureY.size()), frozenPairCount});
    const auto count = std::min (available, static_cast<std::int64_t> (getCaptureLengthInSamples()));
    if (count < 1)
        return;
    const auto start = static_cast<size_t> (static_cast<std::int64_t> (captureX.size()) - count);

    AlignedCapture aligned;
    if (!alignCapture (captureX, captureY, start, static_cast<size_t> (count),
                       getRawParameterAsDouble (param_ids::latencyX), getRawParameterAsDouble (param_ids::latencyY),
                       aligned))
        return;

    const auto smoothing = static_cast<std::int32_t> (getSmoothingAmount());
    const auto code = static_cast<FitAlgorithm> (getFitAlgorithmCode());

    if (fitThread.joinable())
        fitThread.join();

    fitInProgress.store (true);
    refitPending = false;

    try
    {
        fitThread = std::thread (
            [processor = this, alive = aliveFlag, fit = fitFunction, x = std::move (aligned.x),
             y = std::move (aligned.y), smoothing, code]() mutable
            {
                // An exception must not leave the thread (that would end the host): a fit that throws, for
                // example std::bad_alloc on a huge capture, counts as failed.
                FitResult result;
                try
                {
                    // A fit stopped because the processor is going away fails, and its message does nothing.
                    result = fit (x, y, smoothing, code, FitStop (*alive));
                }
                catch (...)
                {
                    result = FitResult();
                }
                std::vector<double>().swap (x);
                std::vector<double>().swap (y);

                bool posted = false;
                try
                {
                    posted = juce::MessageManager::callAsync (
                        [processor, alive, r = std::move (result)]() mutable
                        {
                            if (alive->load())
                                processor->handOverFitResult (std::move (r));
                        });
                }
                catch (...)
                {
                }
                // Without a result message nothing would ever end this fit; the processor outlives the worker.
                if (!posted)
                    processor->fitInProgress.store (false);
            });
    }
    catch (const std::system_error&)
    {
        // No worker: leave the state idle so that a later request can start one.
        fitInProgress.store (false);
    }
}

void PluginAudioProcessor::handOverFitResult (FitResult result)
{
    fitInProgress.store (false);

    if (result.ok)
    {
        rawFitBins = std::move (result.rawBins);
        hasFit = true;
        writeSmoothedBinsToTransferFunction (result.smoothedBins);
    }

    if (refitPending)
    {
        refitPending = false;
        refitTransferFunction();
    }
}

void PluginAudioProcessor::writeSmoothedBinsToTransferFunction (const std::vector<double>& bins)
{
    if (bins.size() < static_cast<size_t> (transferFunctionTable.size))
        return;

    for (std::int32_t i = 0; i < transferFunctionTable.size; ++i)
        transferFunctionTable.setValue (i, bins[static_cast<size_t> (i)]);

    notifyTransferFunctionChanged();
}

void PluginAudioProcessor::notifyTransferFunctionChanged()
{
    if (!onTransferFunctionChanged)
        return;

    juce::MessageManager::callAsync (
        [callback = onTransferFunctionChanged]
        {
            if (callback)
                callback();
        });
}

bool PluginAudioProcessor::isFitInProgress() const noexcept
{
    return fitInProgress.load();
}

void PluginAudioProcessor::setFitFunctionForTesting (FitFunction function)
{
    fitFunction = std::move (function);
}

void PluginAudioProcessor::serializeTransferFunction (juce::MemoryBlock& out)
{
    out.reset();

    std::vector<double> table (static_cast<size_t> (transferFunctionTable.size));
    for (std::int32_t i = 0; i < transferFunctionTable.size; ++i)
        table[static_cast<size_t> (i)] = transferFunctionTable.getValue (i);

    const auto artistName = getArtistName();
    auto result = encodeTransferFunctionPreset (table, artistName);
    if (result.ok)
        out = std::move (result.data);
}

void PluginAudioProcessor::restoreTransferFunction (const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;

    const auto result = decodeTransferFunctionFile (data, static_cast<size_t> (size));
    if (!result.ok || result.table.size() < static_cast<size_t> (transferFunctionTable.size))
        return;

    for (std::int32_t i = 0; i < transferFunctionTable.size; ++i)
        transferFunctionTable.setValue (i, result.table[static_cast<size_t> (i)]);

    notifyTransferFunctionChanged();
}

const juce::String PluginAudioProcessor::getName() const
{
    return productName;
}

void PluginAudioProcessor::prepareToPlay (double, int)
{
    // The callback needs no scratch space: it only reads the host's buffer and widens into the ring.
    captureRing.reset();
}

void PluginAudioProcessor::releaseResources() {}

template <typename SampleType> void PluginAudioProcessor::captureBlock (juce::AudioBuffer<SampleType>& buffer)
{
    const juce::ScopedNoDenormals noDenormals;

    auto mainView = getBusBuffer (buffer, true, 0);
    const auto numSamples = mainView.getNumSamples();
    bool pushedSidechain = false;

    if (getBusCount (true) >= 2)
    {
        auto sidechainView = getBusBuffer (buffer, true, 1);
        if (sidechainView.getNumChannels() > 0 && mainView.getNumChannels() > 0)
        {
            // Single-precision blocks are widened sample by sample on their way into the ring; the host's
            // buffer is only read, so its samples come back bit for bit whatever the floating-point mode.
            captureRing.push (sidechainView.getReadPointer (0), mainView.getReadPointer (0), numSamples);
            pushedSidechain = true;
        }
    }

    if (!pushedSidechain && mainView.getNumChannels() > 0)
    {
        const auto* y = mainView.getReadPointer (0);
        const double x = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto sample = static_cast<double> (y[i]);
            captureRing.push (&x, &sample, 1);
        }
    }

    sidechainActive.store (pushedSidechain, std::memory_order_relaxed);
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    captureBlock (buffer);
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    captureBlock (buffer);
}

bool PluginAudioProcessor::supportsDoublePrecisionProcessing() const
{
    return true;
}

double PluginAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool PluginAudioProcessor::acceptsMidi() const
{
    return false;
}

bool PluginAudioProcessor::producesMidi() const
{
    return false;
}

bool PluginAudioProcessor::hasEditor() const
{
    return true;
}

int PluginAudioProcessor::getNumPrograms()
{
    return 1;
}

int PluginAudioProcessor::getCurrentProgram()
{
    return 0;
}

void PluginAudioProcessor::setCurrentProgram (int) {}

const juce::String PluginAudioProcessor::getProgramName (int)
{
    return {};
}

void PluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, true);
    parameters.copyState().writeToStream (stream);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, false);
}

bool PluginAudioProcessor::restoreState (const void* data, int sizeInBytes, bool treeOnly)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    // Only a tree of the type the plug-in writes is its state: another (the framework's XML form of a state reads
    // as a tree of type "VC2!...") would replace the parameters' tree and be written back in every later state.
    std::size_t treeBytes = 0;
    auto tree = readValueTreeSafely (data, static_cast<size_t> (sizeInBytes), treeBytes);
    if (!tree.hasType (parameters.state.getType()) || (treeOnly && treeBytes != static_cast<size_t> (sizeInBytes)))
        return false;

    // A value that is not a finite number gives that parameter its default; the others restore as stored. A value
    // stored as text is read here, as the number it starts with, and handed on as that number.
    for (auto child : tree)
    {
        if (!child.hasProperty ("value"))
            continue;
        const auto stored = child["value"];
        const auto value = readStoredValue (stored);
        if (std::isfinite (value))
        {
            if (stored.isString())
                child.setProperty ("value", value, nullptr);
            continue;
        }
        if (auto* parameter = parameters.getParameter (child["id"].toString()))
            child.setProperty ("value", parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
        else
            child.removeProperty ("value", nullptr);
    }
    if (!readsBackOnceTaken (tree, getParameters()))
        return false;
    parameters.replaceState (tree);
    return true;
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOut = layouts.getMainOutputChannelSet();
    if (mainOut != juce::AudioChannelSet::mono() && mainOut != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != mainOut)
        return false;
    if (layouts.inputBuses.size() >= 2)
    {
        const auto& sidechain = layouts.inputBuses.getReference (1);
        if (sidechain.size() > 0 && sidechain != juce::AudioChannelSet::mono() &&
            sidechain != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}
