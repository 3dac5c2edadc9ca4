#pragma once

#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tz_test
{
// The interfaces' destructors are not virtual: these objects live on the stack of the host that hands them over and
// are never deleted through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** Reference counting for host objects that live on the host's stack: the count is kept but never frees them. */
template <typename Interface> class StackObject : public Interface
{
public:
    /** interfaceId: the interface's own identifier (IAttributeList_iid for an IAttributeList, and so on). */
    explicit StackObject (const Steinberg::TUID& interfaceId) : ownId (interfaceId) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (wanted, Steinberg::FUnknown_iid) || iidEqual (wanted, ownId))
        {
            *object = static_cast<Interface*> (this);
            this->addRef();
            return Steinberg::kResultOk;
        }
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

private:
    const Steinberg::TUID& ownId;
    Steinberg::uint32 references = 1;
};

/** A String128 filled to its last code unit with 'n' (no terminator fits), as a host copies a name of 128 characters
    or more into one. */
inline std::u16string fullString128()
{
    return std::u16string (128, u'n');
}

/** A host's attribute list holding one string, handed out as the SDK's own host list copies it: as many code units
    as the caller's buffer holds, the terminator only when there is room for it. */
class StringAttributeList final : public StackObject<Steinberg::Vst::IAttributeList>
{
public:
    StringAttributeList (std::string keyToAnswer, std::u16string valueToAnswer)
        : StackObject (Steinberg::Vst::IAttributeList_iid), key (std::move (keyToAnswer)),
          value (std::move (valueToAnswer))
    {
    }

    Steinberg::tresult PLUGIN_API getString (AttrID id, Steinberg::Vst::TChar* string,
                                             Steinberg::uint32 sizeInBytes) override
    {
        if (key != id)
            return Steinberg::kResultFalse;
        const auto withTerminator = value.size() + 1;
        const auto units = std::min<std::size_t> (withTerminator, sizeInBytes / sizeof (Steinberg::Vst::TChar));
        std::u16string copy = value;
        copy.push_back (0);
        std::memcpy (string, copy.data(), units * sizeof (Steinberg::Vst::TChar));
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setInt (AttrID, Steinberg::int64) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getInt (AttrID, Steinberg::int64&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setFloat (AttrID, double) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API getFloat (AttrID, double&) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API setString (AttrID, const Steinberg::Vst::TChar*) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API setBinary (AttrID, const void*, Steinberg::uint32) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API getBinary (AttrID, const void*&, Steinberg::uint32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    std::string key;
    std::u16string value;
};

/** A host application whose name fills the whole String128 it is copied into. */
class FullNameHostApplication final : public StackObject<Steinberg::Vst::IHostApplication>
{
public:
    FullNameHostApplication() : StackObject (Steinberg::Vst::IHostApplication_iid) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override
    {
        const auto full = fullString128();
        std::memcpy (name, full.data(), sizeof (Steinberg::Vst::String128));
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kResultFalse;
    }
};

/** One parameter's changes within a block: points of (sample offset, normalised value). */
class ParameterQueue final : public StackObject<Steinberg::Vst::IParamValueQueue>
{
public:
    ParameterQueue (Steinberg::Vst::ParamID parameterId, std::vector<std::pair<Steinberg::int32, double>> queuePoints)
        : StackObject (Steinberg::Vst::IParamValueQueue_iid), id (parameterId), points (std::move (queuePoints))
    {
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        sampleOffset = points[static_cast<std::size_t> (index)].first;
        value = points[static_cast<std::size_t> (index)].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, double>> points;
};

/** The parameter changes a host hands to one process() call. */
class ParameterChanges final : public StackObject<Steinberg::Vst::IParameterChanges>
{
public:
    explicit ParameterChanges (std::vector<ParameterQueue> changedQueues = {})
        : StackObject (Steinberg::Vst::IParameterChanges_iid), queues (std::move (changedQueues))
    {
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < getParameterCount() ? &queues[static_cast<std::size_t> (index)] : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&,
                                                                   Steinberg::int32& index) override
    {
        index = 0;
        return nullptr;
    }

private:
    std::vector<ParameterQueue> queues;
};

#pragma GCC diagnostic pop

/** Runs one block of silence of numSamples through the component's IAudioProcessor, with the plug-in's buses
    (two stereo inputs, one stereo output) in single precision; the result of process(). */
inline Steinberg::tresult processSilentBlock (Steinberg::Vst::IAudioProcessor& processor,
                                              Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 numSamples)
{
    constexpr int channelsPerBus = 2;
    std::vector<float> samples (static_cast<std::size_t> (3 * channelsPerBus * numSamples), 0.0f);
    std::array<float*, 3 * channelsPerBus> channels{};
    for (std::size_t c = 0; c < channels.size(); ++c)
        channels[c] = samples.data() + c * static_cast<std::size_t> (numSamples);

    std::array<Steinberg::Vst::AudioBusBuffers, 2> inputs{};
    Steinberg::Vst::AudioBusBuffers output{};
    for (std::size_t bus = 0; bus < inputs.size(); ++bus)
    {
        inputs[bus].numChannels = channelsPerBus;
        inputs[bus].channelBuffers32 = channels.data() + bus * channelsPerBus;
    }
    output.numChannels = channelsPerBus;
    output.channelBuffers32 = channels.data() + 2 * channelsPerBus;

    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = static_cast<Steinberg::int32> (inputs.size());
    data.numOutputs = 1;
    data.inputs = inputs.data();
    data.outputs = &output;
    data.inputParameterChanges = changes;
    return processor.process (data);
}
} // namespace tz_test
