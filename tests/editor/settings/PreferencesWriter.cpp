// Test helper: a second host process that writes one preference many times through the editor's own writers.
// Arguments: "size" or "grid", the number of writes, and a file whose appearance starts the writes (so that two
// writers started one after the other overlap). Before each write it checks that its own last value is still
// stored; the exit code is 1 when another writer's save had put back an older one.

#include "editor/settings/PluginPreferences.h"

int main (int argc, char* argv[])
{
    if (argc != 4)
        return 2;

    const juce::String role (argv[1]);
    const auto count = juce::String (argv[2]).getIntValue();
    const juce::File start (juce::String::fromUTF8 (argv[3]));

    for (int waited = 0; !start.exists(); ++waited)
    {
        if (waited > 10000)
            return 3;
        juce::Thread::sleep (1);
    }

    bool lost = false;
    for (int i = 0; i < count; ++i)
    {
        if (role == "size")
        {
            lost = lost || (i > 0 && loadEditorSize().width != 1000 + i - 1);
            saveEditorSize (1000 + i, 800 + i);
        }
        else
        {
            lost = lost || (i > 0 && loadGridStrength() != (i - 1) % 3);
            saveGridStrength (i % 3);
        }
    }
    return lost ? 1 : 0;
}
