// A paste into the artist-name field, from the point where the clipboard's text reaches the field: its filter and
// the insertion. The texts are the cases the filter treats differently: characters it keeps (it stops once the field
// is full), characters the settings file cannot hold (it reads them all and keeps none) and those mixed with a
// storable character only now and then (it reads them all and keeps some).
#include "editor/overlays/ArtistNameDialog.h"

#include <benchmark/benchmark.h>

namespace
{
/** A text of `state.range (0)` bytes in UTF-8 that repeats the piece. */
juce::String textOfBytes (const juce::String& piece, benchmark::State& state)
{
    const auto pieceBytes = static_cast<int> (piece.getNumBytesAsUTF8());
    return juce::String::repeatedString (piece, static_cast<int> (state.range (0)) / pieceBytes);
}

void paste (benchmark::State& state, const juce::String& piece)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ArtistNameDialog dialog;
    auto& field = dialog.getNameEditor();
    const auto text = textOfBytes (piece, state);

    for (auto _ : state)
    {
        state.PauseTiming();
        field.clear();
        state.ResumeTiming();
        field.insertTextAtCaret (text);
        benchmark::DoNotOptimize (field.getTotalNumChars());
    }
    state.counters["keptCharacters"] = field.getTotalNumChars();
    state.counters["pastedCharacters"] = text.length();
}

const auto c = [] (juce::juce_wchar character) { return juce::String::charToString (character); };

void lettersAndSpaces (benchmark::State& state)
{
    paste (state, "Abc ");
}

void highestCharacters (benchmark::State& state)
{
    paste (state, c (0x10ffff));
}

void controlCharacters (benchmark::State& state)
{
    paste (state, c (0x01));
}

void rareLetterAmongControlCharacters (benchmark::State& state)
{
    paste (state, juce::String::repeatedString (c (0x01), 4095) + "A");
}

// 200,000 characters and 10 MB.
BENCHMARK (lettersAndSpaces)->Arg (200000)->Arg (10000000)->Unit (benchmark::kMillisecond);
BENCHMARK (highestCharacters)->Arg (800000)->Arg (10000000)->Unit (benchmark::kMillisecond);
BENCHMARK (controlCharacters)->Arg (200000)->Arg (10000000)->Unit (benchmark::kMillisecond);
BENCHMARK (rareLetterAmongControlCharacters)->Arg (200000)->Arg (10000000)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
