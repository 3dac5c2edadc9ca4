#include "platform/SettingsWriter.h"

#include "platform/AtomicFileWriter.h"
#include "platform/SettingsFileLock.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Pauses between the writing thread's tries of the locks that were busy: growing, so that a lock held for long costs
// little, and short, so that a change is written soon after its lock comes free.
constexpr auto firstRetryDelay = std::chrono::milliseconds (10);
constexpr auto longestBusyDelay = std::chrono::milliseconds (100);
// The longest pause after a write that failed (a full disk): each try reads and writes the whole file.
constexpr auto longestFailedDelay = std::chrono::milliseconds (1000);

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

// Takes each of the changes out of the others where the key still has that value.
void removeChanges (SettingsChanges& from, const SettingsChanges& changes)
{
    for (const auto& change : changes)
        from.erase (std::remove (from.begin(), from.end(), change), from.end());
}

// The changes of one file not written yet, with the generation of the latest save that added to them. Only changes
// handed on are the writing thread's: the others are being written by the threads that saved them.
struct PendingFile
{
    juce::File file;
    SettingsChanges changes;
    std::uint64_t generation = 0;
    bool handedOn = false;
};

// What the writers of the process share (see the class's comment for its life).
struct State
{
    std::mutex mutex;
    // Wakes the writing thread.
    std::condition_variable wake;
    // Tells those who wait for the writing thread that it settled changes or ended a round.
    std::condition_variable settled;
    std::map<juce::String, PendingFile> pending;
    // The generation of the latest save of the process.
    std::uint64_t lastGeneration = 0;
    bool threadStarted = false;
    // True once the writing thread started runs this code (its start-up, which allocates, is over).
    bool threadRunning = false;
    bool exitHookRegistered = false;
    // True while the writing thread tries locks and writes: it runs the framework's code then.
    bool working = false;
    // Set at the end of the process: the writing thread never works again.
    bool parked = false;
};

alignas (State) unsigned char stateStorage[sizeof (State)];
State* sharedState = nullptr;

// The state once made: for the fork handlers and the thread, which run only after it was.
State& madeState()
{
    return *sharedState;
}

// A fork copies the state but only the thread that forked. It waits for the writing thread's start-up and for its
// round under way, and keeps the next from starting, so that the child inherits no lock that the thread held (the
// framework's string pool's, the allocator's). The child keeps none of the parent's pending changes, which are the
// parent's to write, and makes its mutex and condition variables anew (others' waits on them stay with the parent); it
// starts a writing thread of its own when it hands a change on.
void lockBeforeFork()
{
    auto& s = madeState();
    std::unique_lock lock (s.mutex);
    s.settled.wait (lock, [&s] { return !s.working && s.threadRunning == s.threadStarted; });
    lock.release();
}

void unlockInParent()
{
    madeState().mutex.unlock();
}

void resetInChild()
{
    auto& s = madeState();
    new (&s.mutex) std::mutex();
    new (&s.wake) std::condition_variable();
    new (&s.settled) std::condition_variable();
    s.pending.clear();
    s.threadStarted = false;
    s.threadRunning = false;
    s.working = false;
    s.parked = false;
}

State& state()
{
    static State* const made = []
    {
        sharedState = new (stateStorage) State();
        ::pthread_atfork (lockBeforeFork, unlockInParent, resetInChild);
        return sharedState;
    }();
    return *made;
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

// Takes written (or dropped) changes out of those pending, and the file's entry too where no save added to it since.
void settle (const juce::String& path, const SettingsChanges& changes, std::uint64_t generation)
{
    auto& s = state();
    {
        const std::lock_guard lock (s.mutex);
        const auto entry = s.pending.find (path);
        if (entry == s.pending.end())
            return;

        removeChanges (entry->second.changes, changes);
        if (entry->second.generation == generation)
            s.pending.erase (entry);
    }
    s.settled.notify_all();
}

// Keeps the bytes of a file that could not be read as it is beside it before a save replaces it: as
// "<name>.unreadable" (the latest such file), or, where something that cannot be removed (a folder) takes that name,
// as "<name>.unreadable.2" and so on.
bool keepUnreadableFile (const juce::File& file)
{
    constexpr int maxNames = 8;
    const auto path = file.getFullPathName();
    for (int n = 1; n <= maxNames; ++n)
    {
        const auto kept =
            file.getSiblingFile (file.getFileName() + ".unreadable" + (n > 1 ? "." + juce::String (n) : juce::String()))
                .getFullPathName();
        ::unlink (kept.toRawUTF8());
        // Where the file system has no hard links, the file itself moves aside and the save puts a new one in its
        // place.
        if (::link (path.toRawUTF8(), kept.toRawUTF8()) == 0 ||
            (errno != EEXIST && std::rename (path.toRawUTF8(), kept.toRawUTF8()) == 0))
            return true;
    }
    return false;
}

enum class Outcome
{
    written,
    // The lock was not to be waited for and is not free.
    busy,
    // The lock could not be taken, or the file could not be written (a full disk): worth trying again.
    failed,
    // The changes no longer fit the file as it is now.
    refused
};

// What came of writing a file's pending changes, and which of them the write took.
struct Write
{
    Outcome outcome = Outcome::failed;
    SettingsChanges changes;
    std::uint64_t generation = 0;
};

// Writes the file's pending changes under its lock: reads it again, applies them and replaces it. Written changes are
// settled once the lock is released, so that whoever waits for them finds the lock free; others stay pending.
Write writePending (const juce::File& file, SettingsFileLock::Wait wait)
{
    auto& s = state();
    const auto path = file.getFullPathName();
    Write write;
    {
        const SettingsFileLock lock (file, wait);
        if (lock.getStatus() == SettingsFileLock::Status::busy)
        {
            write.outcome = Outcome::busy;
            return write;
        }

        {
            const std::lock_guard guard (s.mutex);
            const auto entry = s.pending.find (path);
            if (entry == s.pending.end())
            {
                write.outcome = Outcome::written;
                return write;
            }
            write.changes = entry->second.changes;
            write.generation = entry->second.generation;
        }

        if (!lock.isLocked())
            return write;

        const auto reading = SettingsFile::readFile (file);
        const auto text = SettingsFile::writeTextWithChanges (reading, write.changes);
        const auto replacesUnreadable = reading.exists && !reading.whole;
        if (text.isEmpty())
            write.outcome = Outcome::refused;
        else if ((!replacesUnreadable || keepUnreadableFile (file)) &&
                 writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                      replacesUnreadable ? WrittenFilePermissions::usual
                                                         : WrittenFilePermissions::keepReplaced)
                     .wasOk())
            write.outcome = Outcome::written;
    }

    if (write.outcome == Outcome::written)
        settle (path, write.changes, write.generation);
    return write;
}

// One round of the writing thread: tries the lock of each file with changes handed on, without waiting, and writes
// those whose lock is free; true when a write failed. Called under the state's mutex, which it releases meanwhile.
// Nothing it allocates outlives it: a process forked while the thread waits for its next round holds nothing that
// only the thread, missing in the child, refers to.
bool writeHandedOn (State& s, std::unique_lock<std::mutex>& lock)
{
    std::vector<juce::File> files;
    for (const auto& [path, entry] : s.pending)
        if (entry.handedOn)
            files.push_back (entry.file);
    s.working = true;
    lock.unlock();

    bool failed = false;
    for (const auto& file : files)
    {
        const auto write = writePending (file, SettingsFileLock::Wait::onlyToReplace);
        if (write.outcome == Outcome::refused)
            settle (file.getFullPathName(), write.changes, write.generation);
        failed = failed || write.outcome == Outcome::failed;
    }
    files = {};

    lock.lock();
    s.working = false;
    s.settled.notify_all();
    return failed;
}

// The writing thread: writes the files with changes handed on in rounds, after a pause where a lock was busy or a
// write failed, until the end of the process parks it.
void* runWriter (void*)
{
    auto& s = madeState();
    std::unique_lock lock (s.mutex);
    s.threadRunning = true;
    s.settled.notify_all();
    auto delay = firstRetryDelay;
    for (;;)
    {
        s.wake.wait (lock, [&s] { return !s.parked && firstHandedOn (s) != nullptr; });
        const auto failed = writeHandedOn (s, lock);
        if (firstHandedOn (s) == nullptr)
        {
            delay = firstRetryDelay;
            continue;
        }

        s.wake.wait_for (lock, delay, [&s] { return s.parked; });
        delay = std::min<std::chrono::milliseconds> (delay * 2, failed ? longestFailedDelay : longestBusyDelay);
    }
}

// Keeps the module that holds this code loaded until the process ends, for the thread that runs in it.
void keepModuleLoaded()
{
    Dl_info info = {};
    if (::dladdr (reinterpret_cast<void*> (&keepModuleLoaded), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// At the end of the process: lets the writing thread write what waits, at most for the bound, then parks it once a
// write under way has finished.
void finishAtExit()
{
    auto& s = madeState();
    std::unique_lock lock (s.mutex);
    s.settled.wait_for (lock, std::chrono::milliseconds (SettingsWriter::exitFlushTimeoutMs),
                        [&s] { return !s.working && firstHandedOn (s) == nullptr; });
    s.parked = true;
    s.settled.wait (lock, [&s] { return !s.working; });
}

// Starts the writing thread, for the rest of the process; false when it cannot be started. Call it under the state's
// mutex.
bool startWriter (State& s)
{
    keepModuleLoaded();

    if (!s.exitHookRegistered)
    {
        // The hook runs before the destructors of the objects made before it is registered: the framework's lazily
        // made objects that a write uses are made first (its string pool, here; the save that hands a change on has
        // built its file's text already, which makes the rest).
        juce::StringPool::getGlobalPool();
        s.exitHookRegistered = std::atexit (finishAtExit) == 0;
    }

    pthread_attr_t attributes;
    if (::pthread_attr_init (&attributes) != 0)
        return false;
    pthread_t thread;
    const auto started = ::pthread_attr_setdetachstate (&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                         ::pthread_create (&thread, &attributes, runWriter, nullptr) == 0;
    ::pthread_attr_destroy (&attributes);
    return started;
}

// Hands the file's pending changes to the writing thread, starting it if there is none; false when there is none and
// none can be started, or when the process is ending.
bool handOn (const juce::String& path)
{
    auto& s = state();
    {
        const std::lock_guard lock (s.mutex);
        const auto entry = s.pending.find (path);
        if (entry == s.pending.end())
            return true;
        if (s.parked)
            return false;
        if (!s.threadStarted)
            s.threadStarted = startWriter (s);
        if (!s.threadStarted)
            return false;
        entry->second.handedOn = true;
    }
    s.wake.notify_all();
    return true;
}

// After a save could not write its changes: true when they stay pending with changes handed on already, for the
// writing thread to try again; otherwise they are taken out of those pending, and false.
bool keepOrDrop (const juce::String& path, const SettingsChanges& changes, Outcome outcome)
{
    auto& s = state();
    {
        const std::lock_guard lock (s.mutex);
        const auto entry = s.pending.find (path);
        if (entry == s.pending.end())
            return false;
        if (entry->second.handedOn && outcome == Outcome::failed)
            return true;

        removeChanges (entry->second.changes, changes);
        if (entry->second.changes.empty() && !entry->second.handedOn)
            s.pending.erase (entry);
    }
    s.settled.notify_all();
    return false;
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
        entry.generation = ++s.lastGeneration;
    }

    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto outcome =
        writePending (file, onMessageThread ? SettingsFileLock::Wait::never : SettingsFileLock::Wait::asLongAsItTakes)
            .outcome;
    if (outcome == Outcome::written || (outcome == Outcome::busy && handOn (path)))
        return true;
    return keepOrDrop (path, changes, outcome);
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
