#include "editor/panels/InlineComboBoxAttachment.h"

#include <cmath>

namespace ui_panels
{
namespace
{
const juce::AudioParameterChoice* asChoice (const juce::RangedAudioParameter* parameter) noexcept
{
    return dynamic_cast<const juce::AudioParameterChoice*> (parameter);
}
} // namespace

InlineComboBoxAttachment::InlineComboBoxAttachment (juce::AudioProcessorValueTreeState& state,
                                                    const juce::String& parameterID, ui_core::InlineComboBox& box)
    : comboBox (box), parameter (state.getParameter (parameterID))
{
    if (parameter == nullptr)
    {
        jassertfalse;
        return;
    }

    attachment = std::make_unique<juce::ParameterAttachment> (
        *parameter, [this] (float value) { setComboFromParameter (value); }, state.undoManager);
    ignoreCallbacks = false;
    comboBox.onChange = [this] (int pickedId) { setParameterFromCombo (pickedId); };
    attachment->sendInitialUpdate();
}

InlineComboBoxAttachment::~InlineComboBoxAttachment()
{
    if (attachment != nullptr)
        comboBox.onChange = nullptr;
}

void InlineComboBoxAttachment::setComboFromParameter (float value)
{
    const auto* choice = asChoice (parameter);
    if (choice == nullptr)
        return;

    const auto numChoices = choice->choices.size();
    auto index = 0;
    if (numChoices >= 2)
    {
        const auto& range = choice->getNormalisableRange();
        const auto norm = range.convertTo0to1 (range.snapToLegalValue (value));
        // nearbyint rounds half-way values to the even neighbour; a value outside the range still shows an item.
        index = juce::jlimit (0, numChoices - 1,
                              static_cast<int> (std::nearbyint (static_cast<float> (numChoices - 1) * norm)));
    }

    const auto id = index + 1;
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    if (comboBox.selectedId != id)
    {
        comboBox.selectedId = id;
        comboBox.repaint();
    }
}

void InlineComboBoxAttachment::setParameterFromCombo (int pickedId)
{
    const auto* choice = asChoice (parameter);
    if (ignoreCallbacks || choice == nullptr)
        return;

    // A single choice is always the current one. This framework's choice parameter turns its only value into a
    // NaN normalised value, which would reach the host as a change on every pick: nothing to set, so set nothing.
    const auto numChoices = choice->choices.size();
    if (numChoices < 2)
        return;

    const auto norm = static_cast<float> (pickedId - 1) / static_cast<float> (numChoices - 1);
    const auto oldValue = parameter->getValue();
    attachment->setValueAsCompleteGesture (parameter->convertFrom0to1 (norm));
    const auto newValue = parameter->getValue();

    if (onChange != nullptr && !juce::approximatelyEqual (oldValue, newValue))
        onChange (oldValue, newValue);
}
} // namespace ui_panels
