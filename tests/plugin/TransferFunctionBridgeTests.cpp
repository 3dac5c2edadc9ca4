/*
 * Tests how the processor turns its transfer function table into preset bytes and back:
 * serialising the table with the stored artist name, restoring a written preset, refusing bytes
 * that do not decode, and ignoring host state whose length fields are oversized. Each test runs
 * under TempHomeTest's temporary home with a fresh processor whose change callback only counts
 * notifications, so the tests can check both the table contents and how many notifications were
 * delivered through the message loop.
 */
#include "engine/files/ArtistSettingsStore.h"
#include "plugin/PluginAudioProcessor.h"
#include "engine/files/TransferFunctionPreset.h"
#include "plugin/ParameterIds.h"

#include "MessagePump.h"
#include "TempHome.h"

#include <cmath>

namespace
{
class TransferFunctionBridge : public tz_test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before the processor is created, so the processor starts with the
        // temporary home already in place.
        TempHomeTest::SetUp();
        processor = std::make_unique<PluginAudioProcessor>();
        processor->onTransferFunctionChanged = [this] { ++notifications; };
    }

    void TearDown() override
    {
        // The processor goes first, then the loop is pumped for 10 ms so anything it posted is
        // drained before the home is torn down.
        processor.reset();
        tz_test::pumpFor (10);
        TempHomeTest::TearDown();
    }

    // Reads all 16384 entries; the count is fixed here rather than taken from the table.
    std::vector<double> tableValues() const
    {
        std::vector<double> v (16384);
        for (int i = 0; i < 16384; ++i)
            v[static_cast<size_t> (i)] = processor->transferFunctionTable.getValue (i);
        return v;
    }

    // Serialises a tree in the ValueTree binary format, used to build bytes that parse as a tree
    // but that restoring must refuse.
    static juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        tree.writeToStream (out);
        out.flush();
        return block;
    }

    std::unique_ptr<PluginAudioProcessor> processor;
    int notifications = 0;
};

TEST_F (TransferFunctionBridge, SerialisesTheTableWithTheStoredArtistName)
{
    std::vector<double> bins (16384);
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = std::tanh (3.0 * (-1.0 + 2.0 * static_cast<double> (i) / 16383.0));
    processor->writeSmoothedBinsToTransferFunction (bins);

    // One name with a non-ASCII character and one with XML-special characters, so the artist
    // metadata must come back exactly as stored.
    for (const auto& name : {juce::String::fromUTF8 ("J\xc3\xbcrgen"), juce::String ("<a></a> & \"b\"")})
    {
        setArtistName (name);
        // Starts non-empty; the equality below shows serialising replaces the old content instead
        // of appending to it.
        juce::MemoryBlock out ("stale", 5);
        processor->serializeTransferFunction (out);
        EXPECT_EQ (out, encodeTransferFunctionPreset (bins, name).data) << name;

        const auto tree = juce::ValueTree::readFromData (out.getData(), out.getSize());
        EXPECT_EQ (tree.getChildWithName ("metadata")["artist"].toString(), name);
    }
}

TEST_F (TransferFunctionBridge, RestoresAWrittenFileAndNotifiesOnce)
{
    std::vector<double> table (16384);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = 0.1 + 0.5 * std::sin (0.0007 * static_cast<double> (i));
    const auto file = encodeTransferFunctionPreset (table, "A");
    ASSERT_TRUE (file.ok);

    processor->restoreTransferFunction (file.data.getData(), static_cast<int> (file.data.getSize()));
    const auto restored = tableValues();
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ (restored[i], static_cast<double> (static_cast<float> (table[i]))) << i;
    // A restored table replaces any fit: no fit flag and no raw bins remain.
    EXPECT_FALSE (processor->hasFit);
    EXPECT_TRUE (processor->rawFitBins.empty());

    // The notification is posted rather than called during the restore; pumping then shows exactly
    // one arrives.
    EXPECT_EQ (notifications, 0);
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return notifications == 1; }));
    tz_test::pumpFor (20);
    EXPECT_EQ (notifications, 1);
}

TEST_F (TransferFunctionBridge, IgnoresBytesThatDoNotDecode)
{
    const auto before = tableValues();
    const auto valid = encodeTransferFunctionPreset (std::vector<double> (16384, 0.5), {});

    juce::ValueTree versionTwo ("Preset");
    versionTwo.setProperty ("formatVersion", 2, nullptr);
    const auto oldVersion = treeBytes (versionTwo);
    const auto noVersion = treeBytes (juce::ValueTree ("Preset"));
    // A valid preset with its last 40 bytes cut off.
    const juce::MemoryBlock truncated (valid.data.getData(), valid.data.getSize() - 40);

    for (const auto* block : {&oldVersion, &noVersion, &truncated})
        processor->restoreTransferFunction (block->getData(), static_cast<int> (block->getSize()));
    // A null pointer with a nonzero size and a valid pointer with size zero must both be refused.
    processor->restoreTransferFunction (nullptr, 10);
    processor->restoreTransferFunction (valid.data.getData(), 0);

    tz_test::pumpFor (30);
    EXPECT_EQ (tableValues(), before);
    EXPECT_EQ (notifications, 0);
}

TEST_F (TransferFunctionBridge, HostStateWithHostileLengthsChangesNothing)
{
    // Smoothing is set away from its default first, so any partial apply of the hostile state
    // would show up as a changed value.
    auto* smoothing = processor->parameters.getParameter (param_ids::smoothing);
    smoothing->setValueNotifyingHost (smoothing->convertTo0to1 (77.0f));

    // A "PARAMETERS" tree whose only property claims 2 GiB of binary data.
    const std::uint8_t hostile[] = {'P', 'A', 'R', 'A', 'M',  'E',  'T',  'E',  'R', 'S', 0, 1,
                                    1,   'x', 0,   4,   0xff, 0xff, 0xff, 0x7f, 8,   1,   2, 3};
    processor->setStateInformation (hostile, static_cast<int> (sizeof (hostile)));
    EXPECT_EQ (processor->getSmoothingAmount(), 77);
}
} // namespace
