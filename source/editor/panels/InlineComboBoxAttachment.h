#pragma once

#include "ui_core/text/InlineComboBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace ui_panels
{
/** Connects a choice parameter of a parameter tree to a `ui_core::InlineComboBox` in both directions.

    A change of the parameter (host, automation, preset, state restore) selects item "choice index + 1" without
    calling the box's `onChange`; a pick in the box sets the parameter as one complete gesture, which begins a new
    transaction of the tree's undo manager. Changes that arrive on other threads reach the box on the message
    thread. Message thread only otherwise.
*/
class InlineComboBoxAttachment
{
public:
    /** Attaches the box to the parameter with the given ID and shows its current choice at once. An ID the tree
        does not hold is a programming error: it asserts in debug builds and leaves the box untouched. */
    InlineComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                              ui_core::InlineComboBox& comboBox);

    /** Detaches from the parameter and clears the box's `onChange`. */
    ~InlineComboBoxAttachment();

    /** Called after a pick in the box changed the parameter, with its normalised value before and after. */
    std::function<void (float oldValue, float newValue)> onChange;

    /** True when the box is bound to a parameter. */
    bool isAttached() const noexcept { return attachment != nullptr; }

private:
    void setComboFromParameter (float value);
    void setParameterFromCombo (int pickedId);

    ui_core::InlineComboBox& comboBox;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineComboBoxAttachment)
};
} // namespace ui_panels
