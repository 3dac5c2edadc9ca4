// Test helper: a host process whose message thread saves a settings file while another process holds its lock, so that
// the change waits for the settings writer's thread, and which then ends in one of the ways a host ends.
// Arguments: the way ("exit", "return", "shutdown-exit", "shutdown-live" or "fork"), the settings file, and a path
// beside which it reports: once the change waits and the host is about to end (after JUCE's shutdown, where it shuts
// JUCE down), it writes "<path>.waiting", holding the milliseconds JUCE's shutdown took (0 where it had none).
//   exit           calls exit() with JUCE running
//   return         returns from main with JUCE running
//   shutdown-exit  shuts JUCE down, then calls exit()
//   shutdown-live  shuts JUCE down, then lives on until the change is in the file (at most 10 s; 12 when it is not)
//   fork           forks a child that ends at once, then one that saves a key of its own and calls exit(); writes
//                  "<path>.children" with the first child's life in milliseconds and the second's exit status,
//                  "<path>.waiting" being written by the second child before it ends; then calls exit()
// The exit code is 0 unless a save failed or did not wait for the lock (see the codes below).

#include "platform/SettingsFile.h"
#include "platform/SettingsWriter.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Written aside and renamed, so that the reader finds it whole.
void report (const std::string& path, const std::string& text)
{
    const auto aside = path + ".part";
    if (auto* out = std::fopen (aside.c_str(), "w"))
    {
        std::fputs (text.c_str(), out);
        std::fclose (out);
        std::rename (aside.c_str(), path.c_str());
    }
}

// Saves the key on this thread; true when the save returned true and the change waits for the writing thread.
bool saveWaiting (const juce::File& file, const juce::String& key)
{
    platform::SettingsFile settings (file);
    settings.setValue (key, "saved");
    return settings.saveIfNeeded() && !platform::SettingsWriter::getPendingChanges (file).empty();
}

long long millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 4)
        return 2;

    const std::string way (argv[1]);
    const juce::File file (juce::String::fromUTF8 (argv[2]));
    const std::string reportPath (argv[3]);

    juce::initialiseJuce_GUI();
    if (!saveWaiting (file, "host"))
        return 10;

    if (way == "exit" || way == "return")
    {
        report (reportPath + ".waiting", "0");
        if (way == "exit")
            std::exit (0);
        return 0;
    }

    if (way == "shutdown-exit" || way == "shutdown-live")
    {
        const auto start = std::chrono::steady_clock::now();
        juce::shutdownJuce_GUI();
        report (reportPath + ".waiting", std::to_string (millisecondsSince (start)));
        if (way == "shutdown-exit")
            std::exit (0);

        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (platform::SettingsFile::readFile (file).values.count ("host") == 0)
        {
            if (std::chrono::steady_clock::now() > end)
                return 12;
            ::usleep (5000);
        }
        return 0;
    }

    if (way != "fork")
        return 2;

    auto start = std::chrono::steady_clock::now();
    const auto idle = ::fork();
    if (idle == 0)
        std::exit (0);
    int status = 0;
    if (idle < 0 || ::waitpid (idle, &status, 0) != idle)
        return 13;
    const auto idleLife = millisecondsSince (start);

    const auto saving = ::fork();
    if (saving == 0)
    {
        if (!saveWaiting (file, "child"))
            std::exit (20);
        report (reportPath + ".waiting", "0");
        std::exit (0);
    }
    if (saving < 0 || ::waitpid (saving, &status, 0) != saving)
        return 13;

    report (reportPath + ".children", std::to_string (idleLife) + " " + std::to_string (status));
    std::exit (0);
}
