#include "framework/desktop/DesktopSettings.h"
#include "framework/fonts/FontsConfReader.h"
#include "framework/process/ProgramOutput.h"
#include "platform/ExactFileNames.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

// The cost on the message thread of asking the desktop for a setting (a program that prints a line and ends), the
// framework's own way and the way the plug-in runs it now; one read of fontconfig's configuration, both ways; and the
// look through a large folder that the file browser's answer costs.
namespace
{
const std::vector<std::string> printLine{"/bin/echo", "uint32 2"};

void programOutputAsTheFrameworkRanIt (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::ChildProcess program;
        if (!program.start ("/bin/echo uint32 2", juce::ChildProcess::wantStdOut) ||
            !program.waitForProcessToFinish (200))
            state.SkipWithError ("the program did not run");
        benchmark::DoNotOptimize (program.readAllProcessOutput());
    }
}
BENCHMARK (programOutputAsTheFrameworkRanIt)->Unit (benchmark::kMillisecond);

void programOutputAsThePlugInRunsIt (benchmark::State& state)
{
    for (auto _ : state)
        if (!framework::readProgramOutput (printLine, framework::desktopSettingsBound,
                                           framework::maxDesktopSettingsOutput))
            state.SkipWithError ("the program did not run");
}
BENCHMARK (programOutputAsThePlugInRunsIt)->Unit (benchmark::kMillisecond);

void fontsConfWithTheFrameworksParser (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (juce::File ("/etc/fonts/fonts.conf")));
}
BENCHMARK (fontsConfWithTheFrameworksParser)->Unit (benchmark::kMicrosecond);

void fontsConfWithExpat (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (framework::readFontsConf ("/etc/fonts/fonts.conf"));
}
BENCHMARK (fontsConfWithExpat)->Unit (benchmark::kMicrosecond);

// A folder of `count` files with UTF-8 names and one stored in Latin-1.
class LargeFolder
{
public:
    explicit LargeFolder (int count)
    {
        folder.createDirectory();
        for (int i = 0; i < count; ++i)
            std::fclose (std::fopen (
                folder.getChildFile ("curve " + juce::String (i) + ".tfunc").getFullPathName().toRawUTF8(), "w"));
        std::fclose (std::fopen ((folder.getFullPathName().toStdString() + "/K\xe4se.tfunc").c_str(), "w"));
    }

    ~LargeFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::createTempFile ("tz-large-folder");
};

void inexactNamesInALargeFolder (benchmark::State& state)
{
    const LargeFolder large (static_cast<int> (state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (platform::findInexactEntryNames (large.folder));
}
BENCHMARK (inexactNamesInALargeFolder)->Arg (1000)->Arg (100000)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
