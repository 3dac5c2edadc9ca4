#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <type_traits>
#include <utility>

/** One of JUCE's parameter types (Base: juce::AudioParameterFloat, juce::AudioParameterInt or
    juce::AudioParameterChoice) that never takes a non-finite value: a NaN handed to it (by a host, by automation or
    by a restored state) leaves it at the value it has. Everything else behaves exactly as Base does.

    Base stores convertFrom0to1 of whatever setValue receives, and a NaN passes through the range's clamping; the
    range reported here maps a NaN to the current value instead, so the stored value never changes for one. */
template <typename Base> class FiniteValueParameter final : public Base
{
public:
    /** Takes Base's constructor arguments. */
    template <typename... Args>
    explicit FiniteValueParameter (Args&&... args)
        : Base (std::forward<Args> (args)...), guardedRange (makeGuardedRange (Base::getNormalisableRange()))
    {
    }

    /** Base's range, except that a NaN snaps to the current value. */
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return guardedRange; }

private:
    juce::NormalisableRange<float> makeGuardedRange (const juce::NormalisableRange<float>& plain)
    {
        juce::NormalisableRange<float> guarded (
            plain.start, plain.end, [plain] (float, float, float v) { return plain.convertFrom0to1 (v); },
            [plain] (float, float, float v) { return plain.convertTo0to1 (v); },
            [this, plain] (float, float, float v)
            { return std::isnan (v) ? currentPlainValue() : plain.snapToLegalValue (v); });
        guarded.interval = plain.interval;
        guarded.skew = plain.skew;
        guarded.symmetricSkew = plain.symmetricSkew;
        return guarded;
    }

    float currentPlainValue() const
    {
        if constexpr (std::is_same_v<Base, juce::AudioParameterChoice>)
            return static_cast<float> (this->getIndex());
        else
            return static_cast<float> (this->get());
    }

    juce::NormalisableRange<float> guardedRange;

    JUCE_DECLARE_NON_COPYABLE (FiniteValueParameter)
};
