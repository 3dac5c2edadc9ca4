#pragma once

#include "platform/SettingsFile.h"

namespace platform
{
/** Writes the changes of settings files under their inter-process locks (see SettingsFileLock), for the whole
    process: each write reads the file again under the lock, applies the changes not yet written and replaces the
    file, so that no process's change is lost however the writes interleave.

    A save on the message thread takes the lock only when it is free at once; otherwise its changes go to a thread of
    this class, which waits for the lock as long as it takes and writes them, while every file opened in this process
    reads them as if they were written. Elsewhere a save waits for the lock itself. When the plug-in unloads (JUCE's
    shutdown, when its last instance goes, or the end of the process) the thread is given unloadFlushTimeoutMs to
    write what it holds; a thread still waiting then keeps the module loaded and writes it once the lock comes free. */
class SettingsWriter
{
public:
    /** Longest wait for the writing thread when the plug-in unloads. */
    static constexpr int unloadFlushTimeoutMs = 5000;

    /** Writes the changes of the file, or hands them to the writing thread when the lock is busy on the message thread;
        false (and nothing written or handed on) when the file with them would be one that reading refuses, or when
        the write fails. Changes handed on are checked first against the file as it is: their later write fails only
        where the file changes meanwhile so that they no longer fit, or the disk fails. */
    static bool save (const juce::File& file, const SettingsChanges& changes);

    /** The changes of the file that this process saved but has not written yet. */
    static SettingsChanges getPendingChanges (const juce::File& file);

    /** Waits at most the given time for every change handed on to be written (or dropped by a failed write); true
        when none is left. */
    static bool flush (int timeoutMs);

    SettingsWriter() = delete;
};
} // namespace platform
