#pragma once

#include "platform/SettingsFile.h"

namespace platform
{
/** Writes the changes of settings files under their inter-process locks (see SettingsFileLock), for the whole
    process: each write reads the file again under the lock, applies the changes not yet written and replaces the
    file, so that no process's change is lost however the writes interleave.

    A save on the message thread takes the lock only when it is free at once; otherwise its changes are handed to
    the writing thread, while every file opened in this process reads them as if they were written. Elsewhere a save
    waits for the lock itself. Each save counts up one generation of the process, never restarting, so that a writer
    that settles late never takes a newer save's changes for its own.

    The writing thread and the state the writers share live for the rest of the process once made: the state in
    static storage that is never destroyed (nothing of it is on the heap while nothing is pending, so a module that
    the host unloads before any change was handed on leaves nothing behind), the thread started at the first hand-on,
    with the module pinned first (RTLD_NODELETE), so that the host's unload never takes the code from under it. It
    tries each file's lock without waiting, again and again with a pause that grows from 10 ms to 100 ms, so that each
    file's changes are written as soon as that file's lock is free, whatever other locks are held. A write that fails
    (a full disk) keeps its changes pending, read as before, and is tried again, the pauses growing to a second;
    changes that no longer fit the file as it is now are dropped. Where the thread cannot be started, the save fails
   instead.

    JUCE's shutdown waits for nothing. At the end of the process (exit, or a return from main) one hook, registered
    when the thread starts and after the framework's lazily made objects that a write uses (its string pool), so that
    it runs before they are destroyed, waits at most exitFlushTimeoutMs while changes wait and then parks the thread
    for good: once a write under way has finished, it does nothing again. A fork waits for the thread's round under way,
   so that the child inherits no lock the thread held; a process forked without exec (a plug-in scanner) keeps none of
   the parent's pending changes (they are the parent's to write) and starts a thread of its own at its first hand-on. */
class SettingsWriter
{
public:
    /** Longest wait at the end of the process for changes handed to the writing thread. */
    static constexpr int exitFlushTimeoutMs = 5000;

    /** Writes the changes of the file, or hands them to the writing thread when the lock is busy on the message thread;
        false (and nothing written or handed on) when the file with them would be one that reading refuses, or when
        the write fails, unless changes of the file wait for the writing thread already: then they join them and are
        tried again. Changes handed on are checked first against the file as it is: their later write fails only where
        the file changes meanwhile so that they no longer fit, which drops them. */
    static bool save (const juce::File& file, const SettingsChanges& changes);

    /** The changes of the file that this process saved but has not written yet. */
    static SettingsChanges getPendingChanges (const juce::File& file);

    /** Waits at most the given time for every change handed on to be written (or dropped because it no longer fits);
        true when none is left. */
    static bool flush (int timeoutMs);

    SettingsWriter() = delete;
};
} // namespace platform
