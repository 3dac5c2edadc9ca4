#include "engine/files/ArtistSettingsStore.h"
#include "engine/files/FactoryOverrides.h"
#include "platform/AppDataFolders.h"
#include "platform/SafeXmlReader.h"
#include "platform/SettingsFile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <functional>

// One read of a settings, overrides or artist file crafted to make the XML parser and the readers behind it work
// as hard as they can, at the size cap of that kind of file. Reported per MiB of file.
namespace
{
// Builds a document of about `size` bytes: head, then unit (i) for i = 0 .. count - 1 while it fits, then tail.
using Unit = std::function<juce::String (int)>;

juce::String fill (const juce::String& head, const Unit& unit, const juce::String& tail, std::size_t size,
                   std::int64_t count = std::numeric_limits<std::int64_t>::max())
{
    juce::MemoryOutputStream out;
    out << head;
    for (int i = 0; i < count; ++i)
    {
        const auto piece = unit (i);
        if (out.getDataSize() + piece.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8() > size)
            break;
        out << piece;
    }
    out << tail;
    return out.toString();
}

juce::String repeated (const char* text, std::size_t times)
{
    return juce::String::repeatedString (text, static_cast<int> (times));
}

struct Crafted
{
    const char* name;
    // Makes a file of about `size` bytes with this root and child tag, the child's key in the attribute `key`.
    std::function<juce::String (const juce::String& root, const juce::String& child, const juce::String& key,
                                std::size_t size)>
        make;
};

// The shapes on which the parser or a reader would spend more than linear work: those that are refused, and those
// that are let through at the limits, each padded to the whole size with the text that costs most per byte.
const Crafted craftedFiles[] = {
    {"bareAmpersands",
     [] (const juce::String& root, const juce::String&, const juce::String&, std::size_t size)
     {
         return fill (
             "<" + root + ">", [] (int) { return juce::String ("&"); }, "</" + root + ">", size);
     }},
    {"ampersandsBeforeOneSemicolon",
     [] (const juce::String& root, const juce::String&, const juce::String&, std::size_t size)
     {
         return fill (
             "<" + root + ">", [] (int) { return juce::String ("&x"); }, ";</" + root + ">", size);
     }},
    {"entitiesInOneAttributeAtTheLimit",
     [] (const juce::String& root, const juce::String& child, const juce::String& key, std::size_t size)
     {
         const auto entities =
             static_cast<std::size_t> (std::sqrt (static_cast<double> (platform::maxXmlRepeatedWork))) - 1;
         return fill (
             "<" + root + "><" + child + " " + key + "=\"k\" val=\"" + repeated ("&amp;", entities) + "\">",
             [] (int) { return juce::String ("a&amp;"); }, "</" + child + "></" + root + ">", size);
     }},
    {"entitiesInText",
     [] (const juce::String& root, const juce::String& child, const juce::String& key, std::size_t size)
     {
         return fill (
             "<" + root + "><" + child + " " + key + "=\"k\"><TEXT>", [] (int) { return juce::String ("a&amp;"); },
             "</TEXT></" + child + "></" + root + ">", size);
     }},
    {"elementsAtTheLimitSharingALongKeyPrefix",
     [] (const juce::String& root, const juce::String& child, const juce::String& key, std::size_t size)
     {
         // As many keys as may be, together as long as settings keys may be, all but their ends alike.
         const auto count = platform::maxXmlElements - 1;
         const auto prefix = repeated ("k", static_cast<std::size_t> (platform::maxSettingsKeyCharacters / count) - 3);
         return fill (
             "<" + root + ">",
             [=] (int i) { return "<" + child + " " + key + "=\"" + prefix + juce::String (i) + "\" val=\"1\"/>"; },
             "</" + root + ">", size, count);
     }},
    {"attributesAtTheLimitWithLongNames",
     [] (const juce::String& root, const juce::String& child, const juce::String& key, std::size_t size)
     {
         const auto count = platform::maxXmlAttributes - 1;
         const auto prefix = repeated ("a", size / static_cast<std::size_t> (count) - 16);
         return fill (
             "<" + root + "><" + child + " " + key + "=\"k\"",
             [=] (int i) { return " " + prefix + juce::String (i) + "=\"\""; }, "/></" + root + ">", size, count);
     }},
    {"endTagWithoutCloseAtTheLimit",
     [] (const juce::String& root, const juce::String&, const juce::String&, std::size_t size)
     {
         // The deepest nesting, text up to an end tag that every open element searches to the end for its '>'.
         const auto open = static_cast<std::int64_t> (platform::maxXmlNestingDepth);
         const auto rest = static_cast<std::size_t> (platform::maxXmlRepeatedWork / open) - 2;
         return fill (
             "<" + root + ">" + repeated ("<a>", static_cast<std::size_t> (open) - 1),
             [] (int) { return juce::String ("x"); }, "</" + repeated ("x", rest), size);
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
    const auto text = reader == Reader::overrides ? crafted.make ("FactoryOverrides", "item", "key", cap)
                                                  : crafted.make ("PROPERTIES", "VALUE", "name", cap);
    const auto file = reader == Reader::overrides ? getFactoryOverridesFile()
                      : reader == Reader::artist  ? platform::getSettingsFile ("artist-settings.xml")
                                                  : platform::getSettingsFile ("plugin-preferences.xml");
    file.replaceWithText (text, false, false, nullptr);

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
    return 0;
}();
} // namespace
BENCHMARK_MAIN();
