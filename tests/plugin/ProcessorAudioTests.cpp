/*
 * Drives the plug-in processor through its audio callbacks and checks two things: what reaches the
 * capture ring, and what comes back to the host. Each test builds a prepared processor with a
 * chosen sidechain layout and feeds it a pattern buffer. It then inspects the ring's sequence
 * counter, its totalWritten count, its latest x and y samples, and the processor's sidechainActive
 * flag. The layout must be set and prepareToPlay called before any block is processed, which
 * makeProcessor does in that order.
 */
#include "plugin/PluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <xmmintrin.h>

namespace
{
using Set = juce::AudioChannelSet;

// The main set becomes input bus 0 and output bus 0, and the sidechain becomes input bus 1. The
// buffer handed to processBlock therefore holds the main channels first and the sidechain channels
// after them. A refused layout only fails the expectation; the processor is still prepared and
// returned.
std::unique_ptr<PluginAudioProcessor> makeProcessor (Set sidechain, Set main = Set::stereo(), int blockSize = 512)
{
    auto processor = std::make_unique<PluginAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (sidechain);
    layout.outputBuses.add (main);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->prepareToPlay (48000.0, blockSize);
    return processor;
}

// Fills channel c with a pattern that tells channels and samples apart: c * 1000 + i + 1.
template <typename T> juce::AudioBuffer<T> makePatternBuffer (int channels, int samples)
{
    juce::AudioBuffer<T> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, (T)(c * 1000 + i + 1));
    return buffer;
}

// Reads both x and y from the ring and returns one of them. Two calls give matching windows only
// because nothing is written between them.
std::vector<double> latest (CaptureRingBuffer& ring, int n, bool wantX)
{
    std::vector<double> x (static_cast<size_t> (n)), y (static_cast<size_t> (n));
    ring.readLatest (x.data(), y.data(), n);
    return wantX ? x : y;
}

TEST (ProcessorAudio, StereoSidechainPushesOneWindowPerBlock)
{
    auto processor = makeProcessor (Set::stereo());
    auto buffer = makePatternBuffer<double> (4, 64);
    juce::MidiBuffer midi;
    const auto sequence = processor->captureRing.sequence.load();

    processor->processBlock (buffer, midi);

    // In the tests here the counter moves by two for each push, so a rise of exactly two means the
    // whole 64-sample block went in as one window.
    EXPECT_EQ (processor->captureRing.sequence.load(), sequence + 2);
    EXPECT_EQ (processor->captureRing.totalWritten.load(), 64);
    EXPECT_TRUE (processor->sidechainActive.load());
    // For sample 5 this gives x = 2000 + 5 + 1 = 2006 from the sidechain and y = 6 from the main
    // input.
    const auto x = latest (processor->captureRing, 64, true);
    const auto y = latest (processor->captureRing, 64, false);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (x[static_cast<size_t> (i)], 2000 + i + 1); // sidechain channel 0 is buffer channel 2
        EXPECT_EQ (y[static_cast<size_t> (i)], i + 1);        // main channel 0
    }
}

TEST (ProcessorAudio, MonoSidechainWithStereoMain)
{
    auto processor = makeProcessor (Set::mono());
    // Three channels: stereo main in channels 0 and 1, and the mono sidechain in channel 2.
    auto buffer = makePatternBuffer<float> (3, 32);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_TRUE (processor->sidechainActive.load());
    // The newest sample is index 31, so x reads 2000 + 31 + 1 = 2032 and y reads 32.
    EXPECT_EQ (latest (processor->captureRing, 1, true)[0], 2000 + 32);
    EXPECT_EQ (latest (processor->captureRing, 1, false)[0], 32);
}

TEST (ProcessorAudio, DisabledSidechainPushesEachSampleWithZeroX)
{
    auto processor = makeProcessor (Set::disabled());
    // The flag is raised first so that the test shows processBlock clears it when no sidechain bus
    // is enabled.
    processor->sidechainActive.store (true);
    auto buffer = makePatternBuffer<double> (2, 10);
    juce::MidiBuffer midi;
    const auto sequence = processor->captureRing.sequence.load();

    processor->processBlock (buffer, midi);

    // Ten samples give twenty, i.e. one push per sample rather than one window per block.
    EXPECT_EQ (processor->captureRing.sequence.load(), sequence + 2 * 10);
    EXPECT_FALSE (processor->sidechainActive.load());
    const auto x = latest (processor->captureRing, 10, true);
    const auto y = latest (processor->captureRing, 10, false);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (x[static_cast<size_t> (i)], 0.0);
        EXPECT_EQ (y[static_cast<size_t> (i)], i + 1);
    }
}

TEST (ProcessorAudio, ZeroLengthBlockOnActiveSidechainAdvancesTheCounterOnly)
{
    auto processor = makeProcessor (Set::stereo());
    juce::AudioBuffer<float> buffer (4, 0);
    juce::MidiBuffer midi;
    const auto sequence = processor->captureRing.sequence.load();
    processor->processBlock (buffer, midi);
    // An empty block on an active sidechain still counts as one push but adds no samples.
    EXPECT_EQ (processor->captureRing.sequence.load(), sequence + 2);
    EXPECT_EQ (processor->captureRing.totalWritten.load(), 0);
    EXPECT_TRUE (processor->sidechainActive.load());
}

TEST (ProcessorAudio, FloatHostGetsItsSamplesBackBitForBitWithFlushToZeroAndSignallingNaNs)
{
    auto processor = makeProcessor (Set::stereo());
    auto buffer = makePatternBuffer<float> (4, 512);
    const float specials[] = {std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              1.0e-40f,
                              std::numeric_limits<float>::signaling_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -0.0f};
    // Offsets i * 13 + c give each channel the seven special values at different positions; for
    // example, channel 1 holds the signalling NaN at sample 40.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 7; ++i)
            buffer.setSample (c, i * 13 + c, specials[i]);

    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);

    // The saved mode is put back after the call so that the test's own change cannot leak into
    // later tests.
    const auto savedMode = _mm_getcsr();
    _mm_setcsr (savedMode | 0x8040); // flush-to-zero and denormals-are-zero, as some hosts run
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    const auto modeAfter = _mm_getcsr();
    _mm_setcsr (savedMode);

    EXPECT_EQ (modeAfter, savedMode | 0x8040) << "the host's floating-point mode is restored";
    // Comparing bytes with memcmp catches what EXPECT_EQ on floats would miss: NaNs never compare
    // equal, and -0.0 equals 0.0.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), 512 * sizeof (float)), 0)
            << "channel " << c;
}

TEST (ProcessorAudio, DoubleHostGetsItsSamplesBack)
{
    auto processor = makeProcessor (Set::stereo());
    auto buffer = makePatternBuffer<double> (4, 256);
    buffer.setSample (0, 5, std::numeric_limits<double>::signaling_NaN());
    juce::AudioBuffer<double> original;
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), 256 * sizeof (double)), 0);
}

TEST (ProcessorAudio, BypassedProcessingCapturesNothing)
{
    auto processor = makeProcessor (Set::stereo());
    processor->sidechainActive.store (true);
    auto buffer = makePatternBuffer<float> (4, 128);
    juce::AudioBuffer<float> original;
    original.makeCopyOf (buffer);
    juce::MidiBuffer midi;
    const auto sequence = processor->captureRing.sequence.load();

    processor->processBlockBypassed (buffer, midi);

    EXPECT_EQ (processor->captureRing.sequence.load(), sequence);
    EXPECT_TRUE (processor->sidechainActive.load());
    // Only the two main channels are compared, which are the ones that also serve as output.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), 128 * sizeof (float)), 0);
}

TEST (ProcessorAudio, PrepareEmptiesTheRing)
{
    auto processor = makeProcessor (Set::stereo());
    auto buffer = makePatternBuffer<double> (4, 100);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    // ASSERT stops here if the first block wrote nothing, since the later check would then pass
    // without testing anything.
    ASSERT_EQ (processor->captureRing.totalWritten.load(), 100);
    processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor->captureRing.totalWritten.load(), 0);
}
} // namespace
