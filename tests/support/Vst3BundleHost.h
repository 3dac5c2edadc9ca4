#pragma once

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace tz_test
{
// The interfaces' destructors are not virtual: objects are released through their reference counts, never deleted
// through an interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

/** A host's stream over bytes in memory, with a size, as hosts hand a state to a plug-in and take one from it. A read
    returns at most maxPiece bytes, as the API allows a stream to. */
class Vst3MemoryStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit Vst3MemoryStream (std::vector<std::uint8_t> initialBytes = {},
                               std::size_t maxPieceSize = std::numeric_limits<std::size_t>::max())
        : bytes (std::move (initialBytes)), maxPiece (maxPieceSize)
    {
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** object) override
    {
        using Steinberg::FUnknownPrivate::iidEqual;
        if (iidEqual (iid, Steinberg::FUnknown_iid) || iidEqual (iid, Steinberg::IBStream_iid))
            *object = static_cast<Steinberg::IBStream*> (this);
        else if (iidEqual (iid, Steinberg::ISizeableStream_iid))
            *object = static_cast<Steinberg::ISizeableStream*> (this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        addRef();
        return Steinberg::kResultOk;
    }

    // Lives on the stack of the host that hands it over: the count is kept but never frees it.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override
    {
        const auto wanted = static_cast<std::size_t> (std::max<Steinberg::int32> (numBytes, 0));
        const auto count = std::min ({wanted, maxPiece, bytes.size() - std::min (position, bytes.size())});
        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<Steinberg::int32> (count);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override
    {
        const auto count = static_cast<std::size_t> (std::max<Steinberg::int32> (numBytes, 0));
        if (bytes.size() < position + count)
            bytes.resize (position + count);
        std::memcpy (bytes.data() + position, buffer, count);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = static_cast<Steinberg::int32> (count);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekCur   ? static_cast<Steinberg::int64> (position)
                          : mode == kIBSeekEnd ? static_cast<Steinberg::int64> (bytes.size())
                                               : 0;
        if (base + pos < 0)
            return Steinberg::kInvalidArgument;
        position = static_cast<std::size_t> (base + pos);
        if (result != nullptr)
            *result = static_cast<Steinberg::int64> (position);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        *pos = static_cast<Steinberg::int64> (position);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = static_cast<Steinberg::int64> (bytes.size());
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64 size) override
    {
        bytes.resize (static_cast<std::size_t> (size));
        return Steinberg::kResultTrue;
    }

    std::vector<std::uint8_t> bytes;

private:
    std::size_t maxPiece;
    std::size_t position = 0;
    std::atomic<Steinberg::uint32> references{1};
};

#pragma GCC diagnostic pop

/** A minimal VST3 host: loads the built bundle's library with dlopen and GetPluginFactory, as a host does, creates
    its component (and, when asked, its edit controller connected to it) and talks to them through the VST3
    interfaces alone. The library stays loaded for the rest of the process. */
class Vst3BundleHost
{
public:
    explicit Vst3BundleHost (const char* binaryPath)
    {
        library = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            error = dlerror();
            return;
        }
        using EntryFn = bool (*) (void*);
        using FactoryFn = Steinberg::IPluginFactory* (*)();
        auto entry = reinterpret_cast<EntryFn> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<FactoryFn> (dlsym (library, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || !entry (library) || (factory = getFactory()) == nullptr)
        {
            error = "no VST3 entry points in " + std::string (binaryPath);
            return;
        }

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) != Steinberg::kResultOk)
                continue;
            if (std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentId, info.cid, sizeof (componentId));
            if (std::strcmp (info.category, kVstComponentControllerClass) == 0)
                std::memcpy (controllerId, info.cid, sizeof (controllerId));
        }
        component = create<Steinberg::Vst::IComponent> (componentId, Steinberg::Vst::IComponent_iid);
        if (component == nullptr || component->initialize (nullptr) != Steinberg::kResultOk)
            error = "the component could not be created";
    }

    Vst3BundleHost (const Vst3BundleHost&) = delete;
    Vst3BundleHost& operator= (const Vst3BundleHost&) = delete;

    ~Vst3BundleHost()
    {
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
    }

    /** Empty when the component was created; otherwise what went wrong. */
    std::string error;

    /** IComponent::setState with the bytes, in a stream that hands out at most maxPiece bytes per read. */
    Steinberg::tresult setState (const std::vector<std::uint8_t>& bytes,
                                 std::size_t maxPiece = std::numeric_limits<std::size_t>::max())
    {
        Vst3MemoryStream stream (bytes, maxPiece);
        return component->setState (&stream);
    }

    /** IComponent::getState: the state as the host would store it. */
    std::vector<std::uint8_t> getState()
    {
        Vst3MemoryStream stream;
        component->getState (&stream);
        return stream.bytes;
    }

    /** The edit controller, initialised with the host context given (none by default) and connected to the
        component as a host connects them; null if it cannot be made. */
    Steinberg::Vst::IEditController* getController (Steinberg::FUnknown* hostContext = nullptr)
    {
        if (controller != nullptr)
            return controller;
        controller = create<Steinberg::Vst::IEditController> (controllerId, Steinberg::Vst::IEditController_iid);
        if (controller == nullptr || controller->initialize (hostContext) != Steinberg::kResultOk)
            return nullptr;
        forConnectionPoints (
            [] (auto& componentPoint, auto& controllerPoint)
            {
                componentPoint.connect (&controllerPoint);
                controllerPoint.connect (&componentPoint);
            });
        return controller;
    }

    /** Lets the edit controller go before the component, as a host may (a processor runs without its controller):
        disconnects the two, then terminates and releases the controller. */
    void releaseController()
    {
        if (controller == nullptr)
            return;
        forConnectionPoints (
            [] (auto& componentPoint, auto& controllerPoint)
            {
                componentPoint.disconnect (&controllerPoint);
                controllerPoint.disconnect (&componentPoint);
            });
        controller->terminate();
        controller->release();
        controller = nullptr;
    }

    /** The component, for calls this host has no helper for; the host keeps its reference. */
    Steinberg::Vst::IComponent& getComponent() { return *component; }

private:
    // Calls f with the component's and the controller's connection points, when both have one.
    template <typename Function> void forConnectionPoints (Function&& f)
    {
        Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
        Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
        component->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Steinberg::Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
            f (*componentPoint, *controllerPoint);
        if (componentPoint != nullptr)
            componentPoint->release();
        if (controllerPoint != nullptr)
            controllerPoint->release();
    }

    template <typename Interface> Interface* create (const Steinberg::TUID classId, const Steinberg::TUID interfaceId)
    {
        void* object = nullptr;
        if (factory->createInstance (reinterpret_cast<Steinberg::FIDString> (classId),
                                     reinterpret_cast<Steinberg::FIDString> (interfaceId),
                                     &object) != Steinberg::kResultOk)
            return nullptr;
        return static_cast<Interface*> (object);
    }

    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID componentId{};
    Steinberg::TUID controllerId{};
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
};
} // namespace tz_test
