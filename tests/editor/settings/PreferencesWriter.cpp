// Test helper: a second host process that writes one preference many times through the editor's own writers, on its
// message thread as a host does (a change that finds the lock busy goes to the settings writer's thread, which the end
// of the process lets finish).
// Arguments: "size", "grid" or a key of its own, the number of writes, a file whose appearance starts the writes (so
// that writers started one after the other overlap), and optionally the id of the user to write as (the helper
// must then be started by root). Before each write it checks that its own last value is still stored; the exit code
// is 1 when another writer's save had put back an older one. Once it has saved its last write it makes a file at the
// start file's path with "." and the role appended, where it may, then ends.

#include "editor/settings/PluginPreferences.h"

#include <grp.h>
#include <unistd.h>

int main (int argc, char* argv[])
{
    if (argc != 4 && argc != 5)
        return 2;

    if (argc == 5)
    {
        const auto id = static_cast<uid_t> (juce::String (argv[4]).getLargeIntValue());
        if (::setgroups (0, nullptr) != 0 || ::setgid (static_cast<gid_t> (id)) != 0 || ::setuid (id) != 0)
            return 4;
    }

    const juce::String role (argv[1]);
    const auto count = juce::String (argv[2]).getIntValue();
    const juce::File start (juce::String::fromUTF8 (argv[3]));

    for (int waited = 0; !start.exists(); ++waited)
    {
        if (waited > 10000)
            return 3;
        juce::Thread::sleep (1);
    }

    const juce::ScopedJuceInitialiser_GUI messageThread;
    bool lost = false;
    for (int i = 0; i < count; ++i)
    {
        if (role == "size")
        {
            lost = lost || (i > 0 && loadEditorSize().width != 1000 + i - 1);
            saveEditorSize (1000 + i, 800 + i);
        }
        else if (role == "grid")
        {
            lost = lost || (i > 0 && loadGridStrength() != (i - 1) % 3);
            saveGridStrength (i % 3);
        }
        else
        {
            lost = lost || (i > 0 && openPluginPreferencesFile()->getIntValue (role, -1) != i - 1);
            auto file = openPluginPreferencesFile();
            file->setValue (role, i);
            file->saveIfNeeded();
        }
    }
    // A writer of another user may find no room for it; only the tests that wait for it start writers as themselves.
    juce::File (start.getFullPathName() + "." + role).create();
    return lost ? 1 : 0;
}
