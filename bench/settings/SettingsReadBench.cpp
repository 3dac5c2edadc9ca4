#include "engine/files/ArtistSettingsStore.h"
#include "engine/files/FactoryOverrides.h"
#include "engine/files/TransferFunctionLibrary.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeXmlReader.h"
#include "platform/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

// One read of a settings, overrides or artist file crafted to make the XML reader and the readers behind it work
// as hard as they can, at the size cap of that kind of file, reported per MiB of file; and one library rescan with
// each crafted overrides file.
namespace
{
// Builds a document of about `size` bytes: head, then unit (i) for i = 0 .. count - 1 while it fits, then tail.
using Unit = std::function<std::string (int)>;

std::string fill (const std::string& head, const Unit& unit, const std::string& tail, std::size_t size,
                  std::int64_t count = std::numeric_limits<std::int64_t>::max())
{
    auto text = head;
    for (int i = 0; i < count; ++i)
    {
        const auto piece = unit (i);
        if (text.size() + piece.size() + tail.size() > size)
            break;
        text += piece;
    }
    return text + tail;
}

std::string repeated (const std::string& text, std::size_t times)
{
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

Unit constant (const std::string& text)
{
    return [text] (int) { return text; };
}

struct Crafted
{
    const char* name;
    // Makes a file of about `size` bytes with this root and child tag, the child's key in the attribute `key`.
    std::function<std::string (const std::string& root, const std::string& child, const std::string& key,
                               std::size_t size)>
        make;
};

// The shapes that made parsers work more than linearly or read past their text, and the ones that cost the reader
// most per byte: those refused only at their end, and those read at the limits, each padded to the whole size.
const Crafted craftedFiles[] = {
    {"bareAmpersands", [] (const std::string& root, const std::string&, const std::string&, std::size_t size)
     { return fill ("<" + root + ">", constant ("&"), "</" + root + ">", size); }},
    {"overlongZeroInAnEndTagBeforeInstructionsAndText",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\" val=\"1\"></" + child + "\xc0\x80><b>",
                      constant ("<?x?>t"), "</b></" + root + ">", size);
     }},
    {"overlongZeroAfterTextAtTheEnd",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\"><TEXT>", constant ("a&amp;"),
                      "\xc0\x80</TEXT></" + child + "></" + root + ">", size);
     }},
    {"entitiesAsElementsAtTheEnd",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\"><TEXT>", constant ("a&amp;"),
                      "</TEXT></" + child + ">&<a>&#x1;</" + root + ">", size);
     }},
    {"instructionsBetweenText",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\"><TEXT>", constant ("t<?x?>"),
                      "</TEXT></" + child + "></" + root + ">", size);
     }},
    {"documentTypeWithNestedEntities",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         std::string entities = "<!ENTITY l0 \"laugh\">";
         for (int level = 1; level <= 9; ++level)
             entities += "<!ENTITY l" + std::to_string (level) + " \"" +
                         repeated ("&l" + std::to_string (level - 1) + ";", 10) + "\">";
         return fill ("<!DOCTYPE " + root + " [" + entities + "]><" + root + "><" + child + " " + key + "=\"k\">",
                      constant ("&l9;"), "</" + child + "></" + root + ">", size);
     }},
    {"entitiesInOneAttribute",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\" val=\"", constant ("&amp;"),
                      "\"/></" + root + ">", size);
     }},
    {"referencesInText",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\"><TEXT>", constant ("a&#x1F3B8;&lt;"),
                      "</TEXT></" + child + "></" + root + ">", size);
     }},
    {"elementsAtTheLimitSharingALongKeyPrefix",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         // As many keys as may be, together as long as settings keys may be, all but their ends alike.
         const auto count = platform::maxXmlElements - 1;
         const auto prefix = repeated ("k", static_cast<std::size_t> (platform::maxSettingsKeyCharacters / count) - 3);
         return fill (
             "<" + root + ">",
             [=] (int i) { return "<" + child + " " + key + "=\"" + prefix + std::to_string (i) + "\" val=\"1\"/>"; },
             "</" + root + ">", size, count);
     }},
    {"attributesAtTheLimitWithLongNames",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         const auto count = platform::maxXmlAttributes - 1;
         const auto prefix = repeated ("a", size / static_cast<std::size_t> (count) - 16);
         return fill (
             "<" + root + "><" + child + " " + key + "=\"k\"",
             [=] (int i) { return " " + prefix + std::to_string (i) + "=\"\""; }, "/></" + root + ">", size, count);
     }},
    {"nestingAtTheLimitAroundText",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         const auto levels = static_cast<std::size_t> (platform::maxXmlNestingDepth) - 2;
         return fill ("<" + root + "><" + child + " " + key + "=\"k\">" + repeated ("<a>", levels), constant ("x&amp;"),
                      repeated ("</a>", levels) + "</" + child + "></" + root + ">", size);
     }},
    {"nestingPastTheLimitAtTheEnd",
     [] (const std::string& root, const std::string& child, const std::string& key, std::size_t size)
     {
         return fill ("<" + root + "><" + child + " " + key + "=\"k\"><TEXT>", constant ("a&amp;"),
                      "</TEXT>" + repeated ("<a>", static_cast<std::size_t> (platform::maxXmlNestingDepth)), size);
     }},
};

class ScratchHome
{
public:
    ScratchHome()
    {
        if (const auto* previous = std::getenv ("HOME"))
            previousHome = previous;
        ::setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        platform::getUserMakerFolder().createDirectory();
    }
    ~ScratchHome() { ::setenv ("HOME", previousHome.toRawUTF8(), 1); }

private:
    juce::TemporaryFile folder{juce::String(), juce::TemporaryFile::useHiddenFile};
    juce::String previousHome;
};

enum class Reader
{
    settings,
    artist,
    overrides
};

std::size_t capOf (Reader reader)
{
    if (const auto* bytes = std::getenv ("TZ_BENCH_FILE_BYTES"))
        return static_cast<std::size_t> (std::atoll (bytes));
    return reader == Reader::overrides ? maxFactoryOverridesFileSize : platform::maxSettingsFileSize;
}

void readCrafted (benchmark::State& state, Reader reader, const Crafted& crafted)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchHome home;
    const auto cap = capOf (reader);
    const auto bytes = reader == Reader::overrides ? crafted.make ("FactoryOverrides", "item", "key", cap)
                                                   : crafted.make ("PROPERTIES", "VALUE", "name", cap);
    const auto file = reader == Reader::overrides ? getFactoryOverridesFile()
                      : reader == Reader::artist  ? platform::getSettingsFile ("artist-settings.xml")
                                                  : platform::getSettingsFile ("plugin-preferences.xml");
    file.replaceWithData (bytes.data(), bytes.size());

    for (auto _ : state)
    {
        switch (reader)
        {
            case Reader::settings:
                benchmark::DoNotOptimize (platform::openSettingsFile ("plugin-preferences")->getAllProperties().size());
                break;
            case Reader::artist:
                benchmark::DoNotOptimize (getArtistName().length());
                break;
            case Reader::overrides:
                benchmark::DoNotOptimize (loadFactoryOverrides().getNumChildren());
                break;
        }
    }

    // bytes_per_second gives the figure per MiB: 50 ms per MiB is 20 MiB/s.
    state.SetBytesProcessed (state.iterations() * file.getSize());
    state.counters["fileKiB"] = static_cast<double> (file.getSize()) / 1024.0;
}

// One library rescan over a factory folder of `state.range (0)` files, with the crafted overrides file at its cap
// hiding none of them: the overrides file is read once per rescan, so the time should not grow with the files.
void rescanWithCrafted (benchmark::State& state, const Crafted& crafted)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchHome home;
    const auto bytes = crafted.make ("FactoryOverrides", "item", "key", capOf (Reader::overrides));
    getFactoryOverridesFile().replaceWithData (bytes.data(), bytes.size());

    const auto factoryDir = platform::getUserMakerFolder().getChildFile ("factory").getChildFile ("Transfer Functions");
    factoryDir.createDirectory();
    for (int i = 0; i < state.range (0); ++i)
        factoryDir.getChildFile ("curve" + juce::String (i) + ".tfunc").replaceWithText ("x");

    TransferFunctionLibrary library ([] (juce::MemoryBlock&, const juce::File&) {},
                                     [] (const void*, int, const juce::File&) {}, [] { return juce::String(); },
                                     [] (const juce::String&) {}, "tfunc", factoryDir,
                                     platform::getUserMakerFolder().getChildFile ("Transfer Functions"));
    for (auto _ : state)
    {
        library.rescan();
        benchmark::DoNotOptimize (library.entries.size());
    }
    if (library.entries.size() != static_cast<int> (state.range (0)))
        state.SkipWithError ("the rescan did not list every factory file");
    state.counters["overridesKiB"] = static_cast<double> (bytes.size()) / 1024.0;
}

const int registered = []
{
    for (const auto& crafted : craftedFiles)
    {
        for (const auto& [readerName, reader] :
             {std::pair{"settings", Reader::settings}, std::pair{"artist", Reader::artist},
              std::pair{"overrides", Reader::overrides}})
        {
            benchmark::RegisterBenchmark ((std::string ("readCrafted/") + readerName + "/" + crafted.name).c_str(),
                                          [reader = reader, &crafted] (benchmark::State& state)
                                          { readCrafted (state, reader, crafted); })
                ->Unit (benchmark::kMillisecond)
                ->MinTime (0.2);
        }
    }
    // The figure to reach: 100 factory files with the costliest overrides file (long attribute names) in at most
    // 50 ms; 400 files show whether the time grows with the files.
    for (const auto& crafted : craftedFiles)
        benchmark::RegisterBenchmark ((std::string ("rescanWithCrafted/") + crafted.name).c_str(),
                                      [&crafted] (benchmark::State& state) { rescanWithCrafted (state, crafted); })
            ->Arg (100)
            ->Arg (400)
            ->Unit (benchmark::kMillisecond)
            ->MinTime (0.2);
    return 0;
}();
} // namespace
BENCHMARK_MAIN();
