#pragma once

#include "framework/process/ChildProgram.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <functional>
#include <optional>

namespace platform
{
/** An outside dialog program (zenity, kdialog) run without a shell, whose standard output is its answer.

    The program is started by framework::ChildProgram and held by its process descriptor: it gets its argument list,
    its working directory and its environment for itself alone (the calling process changes neither), /dev/null as
    input and error output, and no descriptor of the caller's but the pipe on its standard output. A timer on the
    message thread reads the pipe without blocking and looks for the program's end; once the program has ended, its
    answer is what it wrote until then, even while a helper it started still holds the pipe, and whoever reaped it
    (this process, or a host that ignores SIGCHLD or reaps every child). An answer longer than any path refuses the
    answer at once and kills the program. Destroying this object while the program runs kills it, through its
    descriptor alone, and the shared framework::ChildReaper reaps it, so that no zombie stays behind and the message
    thread never waits. Message thread only.
*/
class ExternalDialogProcess : private juce::Timer
{
public:
    /** What to run. */
    struct Launch
    {
        juce::File program;                // the executable
        juce::StringArray arguments;       // its argument list, its own name first
        juce::File workingDirectory;       // where it runs
        juce::StringPairArray environment; // variables set for it alone, over those of the calling process
    };

    /** The longest answer taken: a path of the most bytes the system takes (PATH_MAX, its closing zero included)
        and the line's end. */
    static constexpr size_t maxAnswerBytes = PATH_MAX;

    ExternalDialogProcess() = default;
    ~ExternalDialogProcess() override;

    /** Starts the program once; `onFinished` gets its answer's bytes on the message thread after it ended, or nothing
        as soon as it wrote more than `maxAnswerBytes`, unless this object is destroyed first, which it may be inside
        the call. False, and no call, when it did not start. */
    bool start (const Launch& launch, std::function<void (const std::optional<juce::MemoryBlock>&)> onFinished);

    /** The executable that a program's name stands for in PATH (its absolute folders only), or no file. */
    static juce::File findInPath (const juce::String& name);

private:
    void timerCallback() override;
    bool readAvailableAnswer(); // false once the answer is longer than any path
    void finish (bool answerTaken);
    void closeAnswerPipe();

    framework::ChildProgram program;
    int answerPipe = -1;
    juce::MemoryBlock answer;
    std::function<void (const std::optional<juce::MemoryBlock>&)> onFinished;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalDialogProcess)
};
} // namespace platform
