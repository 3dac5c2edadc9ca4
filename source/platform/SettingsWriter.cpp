#include "platform/SettingsWriter.h"

#include "platform/AtomicFileWriter.h"
#include "platform/SettingsFileLock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <dlfcn.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Adds the changes to those already there: a key changed again takes its new value where it stands.
void mergeChanges (SettingsChanges& into, const SettingsChanges& changes)
{
    for (const auto& change : changes)
    {
        const auto found = std::find_if (into.begin(), into.end(),
                                         [&change] (const auto& existing) { return existing.first == change.first; });
        if (found != into.end())
            found->second = change.second;
        else
            into.push_back (change);
    }
}

// The changes of one file not written yet; each save counts up its generation. Only changes handed on are the
// writing thread's: the others are being written by the thread that saved them.
struct PendingFile
{
    juce::File file;
    SettingsChanges changes;
    std::uint64_t generation = 0;
    bool handedOn = false;
};

// What the writers of the process share, made at its first use. Destroyed when the module unloads with nothing left
// to write; a thread that still waits for a lock then keeps using it in the module kept loaded.
struct State
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::map<juce::String, PendingFile> pending;
    std::thread thread;
    bool threadRunning = false;
    bool stopping = false;
    bool unloadHookCreated = false;
};

std::atomic<State*> sharedState { nullptr };

State& state()
{
    if (auto* existing = sharedState.load (std::memory_order_acquire))
        return *existing;

    auto created = std::make_unique<State>();
    State* expected = nullptr;
    if (sharedState.compare_exchange_strong (expected, created.get(), std::memory_order_acq_rel))
        return *created.release();
    return *expected;
}

// The first file whose changes were handed on to the writing thread; nullptr when there is none. Call it under the
// state's mutex.
const PendingFile* firstHandedOn (const State& s)
{
    for (const auto& [path, entry] : s.pending)
        if (entry.handedOn)
            return &entry;
    return nullptr;
}

// Takes the written (or dropped) changes out of those pending, except where the key was changed again since.
void settle (const juce::String& path, const SettingsChanges& changes, std::uint64_t generation)
{
    auto& s = state();
    {
        const std::lock_guard lock (s.mutex);
        const auto entry = s.pending.find (path);
        if (entry == s.pending.end())
            return;

        auto& remaining = entry->second.changes;
        for (const auto& change : changes)
            remaining.erase (std::remove (remaining.begin(), remaining.end(), change), remaining.end());
        if (entry->second.generation == generation)
            s.pending.erase (entry);
    }
    s.settled.notify_all();
}

// Keeps the bytes of a file that could not be read as it is beside it before a save replaces it.
bool keepUnreadableFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto kept = file.getSiblingFile (file.getFileName() + ".unreadable").getFullPathName();
    ::unlink (kept.toRawUTF8());
    return ::link (path.toRawUTF8(), kept.toRawUTF8()) == 0 || std::rename (path.toRawUTF8(), kept.toRawUTF8()) == 0;
}

enum class Outcome
{
    written,
    busy,
    failed
};

// Writes the file's pending changes under its lock: reads it again, applies them and replaces it. Busy when the lock
// was not to be waited for and is not free; the changes are pending still then. Otherwise they are settled, written
// or not.
Outcome writePending (const juce::File& file, SettingsFileLock::Wait wait)
{
    auto& s = state();
    const auto path = file.getFullPathName();
    SettingsChanges changes;
    std::uint64_t generation = 0;
    bool written = false;
    {
        const SettingsFileLock lock (file, wait);
        if (lock.getStatus() == SettingsFileLock::Status::busy)
            return Outcome::busy;

        {
            const std::lock_guard guard (s.mutex);
            const auto entry = s.pending.find (path);
            if (entry == s.pending.end())
                return Outcome::written;
            changes = entry->second.changes;
            generation = entry->second.generation;
        }

        if (lock.isLocked())
        {
            const auto reading = SettingsFile::readFile (file);
            const auto text = SettingsFile::writeTextWithChanges (reading, changes);
            const auto replacesUnreadable = reading.exists && !reading.whole;
            written = text.isNotEmpty() && (!replacesUnreadable || keepUnreadableFile (file)) &&
                      writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                           replacesUnreadable ? WrittenFilePermissions::usual
                                                              : WrittenFilePermissions::keepReplaced)
                          .wasOk();
        }
    }

    // Settled once the lock is released: whoever waits for the changes finds the lock free.
    settle (path, changes, generation);
    return written ? Outcome::written : Outcome::failed;
}

// The writing thread: writes every file with pending changes, waiting for each lock as long as it takes, until it is
// asked to stop and nothing is left.
void runWriter()
{
    auto& s = state();
    std::unique_lock lock (s.mutex);
    for (;;)
    {
        s.wake.wait (lock, [&s] { return firstHandedOn (s) != nullptr || s.stopping; });
        const auto* next = firstHandedOn (s);
        if (next == nullptr)
            break;

        const auto file = next->file;
        lock.unlock();
        writePending (file, SettingsFileLock::Wait::asLongAsItTakes);
        lock.lock();
    }
    s.threadRunning = false;
}

// Makes the module that holds this code stay loaded until the process ends, for a thread that still runs in it.
void keepModuleLoaded()
{
    Dl_info info = {};
    if (::dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Lets the writing thread write what it holds, at most for the unload bound, and ends it; one still waiting for a
// lock then goes on in a module kept loaded. True when no writing thread runs any more.
bool finishWriting()
{
    auto& s = state();
    const auto flushed = SettingsWriter::flush (SettingsWriter::unloadFlushTimeoutMs);

    std::thread thread;
    bool idle = false;
    {
        const std::lock_guard lock (s.mutex);
        s.stopping = true;
        s.unloadHookCreated = false;
        thread = std::move (s.thread);
        idle = flushed && firstHandedOn (s) == nullptr;
    }
    s.wake.notify_all();

    if (!thread.joinable())
        return true;
    if (idle)
    {
        thread.join();
        return true;
    }
    keepModuleLoaded();
    thread.detach();
    return false;
}

// Finishes the writing when JUCE shuts down, which a plug-in does when its last instance goes.
struct UnloadFlush : juce::DeletedAtShutdown
{
    ~UnloadFlush() override { finishWriting(); }
};

// Finishes the writing at the end of a process that never shut JUCE down.
struct ExitFlush
{
    ~ExitFlush()
    {
        if (sharedState.load (std::memory_order_acquire) != nullptr && finishWriting())
            delete sharedState.exchange (nullptr, std::memory_order_acq_rel);
    }
} exitFlush;

// Hands the file's pending changes to the writing thread, starting it if it is not running.
void handOn (const juce::String& path)
{
    auto& s = state();
    bool createHook = false;
    {
        const std::lock_guard lock (s.mutex);
        if (const auto entry = s.pending.find (path); entry != s.pending.end())
            entry->second.handedOn = true;
        s.stopping = false;
        if (!s.threadRunning)
        {
            if (s.thread.joinable())
                s.thread.join();
            s.threadRunning = true;
            s.thread = std::thread (runWriter);
        }
        createHook = !std::exchange (s.unloadHookCreated, true);
    }
    s.wake.notify_all();

    if (createHook)
        new UnloadFlush();
}
} // namespace

bool SettingsWriter::save (const juce::File& file, const SettingsChanges& changes)
{
    auto& s = state();
    const auto path = file.getFullPathName();

    // Checked against the file as it is, with the changes not yet written, before anything is handed on.
    auto all = getPendingChanges (file);
    mergeChanges (all, changes);
    if (SettingsFile::writeTextWithChanges (SettingsFile::readFile (file), all).isEmpty())
        return false;

    {
        const std::lock_guard lock (s.mutex);
        auto& entry = s.pending[path];
        entry.file = file;
        mergeChanges (entry.changes, changes);
        ++entry.generation;
    }

    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto outcome =
        writePending (file, onMessageThread ? SettingsFileLock::Wait::never : SettingsFileLock::Wait::asLongAsItTakes);
    if (outcome != Outcome::busy)
        return outcome == Outcome::written;

    handOn (path);
    return true;
}

SettingsChanges SettingsWriter::getPendingChanges (const juce::File& file)
{
    auto& s = state();
    const std::lock_guard lock (s.mutex);
    const auto entry = s.pending.find (file.getFullPathName());
    return entry != s.pending.end() ? entry->second.changes : SettingsChanges{};
}

bool SettingsWriter::flush (int timeoutMs)
{
    auto& s = state();
    std::unique_lock lock (s.mutex);
    return s.settled.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                               [&s] { return firstHandedOn (s) == nullptr; });
}
} // namespace platform
