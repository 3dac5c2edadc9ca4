/*
 * Tests the attachment that binds an InlineComboBox to a choice parameter, where the box ID is the
 * choice index plus one. A host change must select the matching item without running the box's
 * onChange hook, even when it is set from another thread and arrives through the message pump. A
 * user pick must reach the parameter as a single begin, change and end gesture and raise the
 * attachment's onChange with normalised old and new values. ParameterEvents logs what the
 * parameter reports, pick imitates the menu, and SingleChoiceProcessor supplies a one-item tree
 * where every pick changes nothing.
 */
#include "editor/panels/InlineComboBoxAttachment.h"
#include "editor/style/BarWidgetFactories.h"
#include "plugin/PluginAudioProcessor.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** Records what a parameter reports: 'B' gesture begin, 'C' value change, 'E' gesture end. */
class ParameterEvents : private juce::AudioProcessorParameter::Listener
{
public:
    // Registers in the constructor and deregisters in the destructor, so an instance must not
    // outlive its parameter.
    explicit ParameterEvents (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterEvents() override { parameter.removeListener (this); }

    // Letters are appended in callback order, e.g. "CBCE" for one host change followed by one
    // pick.
    std::string events;

private:
    void parameterValueChanged (int, float) override { events += 'C'; }
    void parameterGestureChanged (int, bool starting) override { events += starting ? 'B' : 'E'; }

    juce::AudioProcessorParameter& parameter;
};

/** Picks an entry the way the box's menu action does: select it, then report it through `onChange`. */
void pick (ui_core::InlineComboBox& box, int id)
{
    // A fatal assertion here returns only from pick, so the calling test carries on and fails at
    // its later checks.
    ASSERT_TRUE (box.onChange != nullptr);
    box.selectedId = id;
    box.onChange (id);
}

struct AttachmentCase
{
    const char* name;
    const char* parameterId;
    std::function<std::unique_ptr<ui_core::InlineComboBox>()> create;
    /** Choice index the host sets first; -1 for none. */
    int hostIndex;
    bool hostOnOtherThread;
    /** Item the user picks afterwards; 0 for none. */
    int pickedId;
    // Box ID expected at the end; the parameter's index should then be this value minus one.
    int expectedId;
    std::string expectedEvents;
    // Number of times the attachment's onChange is expected to fire.
    int expectedUserChanges;
};

TEST (InlineComboBoxAttachment, HostChangesSelectSilentlyAndPicksAreOneGesture)
{
    // Picking the already-selected item is expected to produce no events at all. Picking a new
    // item after a host change gives "C" for the host and then "BCE" for the gesture.
    const std::vector<AttachmentCase> cases{
        {"host sets 64k", "captureLength", createCaptureLengthCombo, 2, false, 0, 3, "C", 0},
        {"host sets time from another thread", "visualizationMode", createModeCombo, 1, true, 0, 2, "C", 0},
        {"pick Mean after the host chose ODR", "captureAlgorithm", createAlgorithmCombo, 0, false, 2, 2, "CBCE", 1},
        {"pick the selected item", "timeWindow", createTimeWindowCombo, -1, false, 3, 3, "", 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginAudioProcessor processor;
        auto& parameter = *processor.parameters.getParameter (c.parameterId);
        auto box = c.create();
        ui_panels::InlineComboBoxAttachment attachment (processor.parameters, c.parameterId, *box);
        ASSERT_TRUE (attachment.isAttached());
        EXPECT_EQ (box->selectedId, juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue())) + 1)
            << "the initial update shows the current choice";

        std::vector<std::pair<float, float>> userChanges;
        attachment.onChange = [&userChanges] (float before, float after) { userChanges.emplace_back (before, after); };
        ParameterEvents events (parameter);
        auto boxChanges = 0;
        // Wraps the hook the attachment installed so its calls can be counted while still being
        // forwarded.
        const auto previousBoxHook = box->onChange;
        box->onChange = [&boxChanges, previousBoxHook] (int id)
        {
            ++boxChanges;
            previousBoxHook (id);
        };

        if (c.hostIndex >= 0)
        {
            const auto hostSet = [&parameter, &c]
            { parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (c.hostIndex))); };
            // Joining finishes the set before any pumping, so the box can only change once
            // pumpUntil runs the message loop.
            if (c.hostOnOtherThread)
                std::thread (hostSet).join();
            else
                hostSet();
            EXPECT_TRUE (tz_test::pumpUntil ([&] { return box->selectedId == c.hostIndex + 1; }));
            // A host-driven selection that ran the hook would count as a user edit, so the count
            // must stay at zero.
            EXPECT_EQ (boxChanges, 0) << "the attachment selects without calling the box's hook";
        }

        if (c.pickedId > 0)
            pick (*box, c.pickedId);

        EXPECT_EQ (box->selectedId, c.expectedId);
        EXPECT_EQ (juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue())), c.expectedId - 1);
        EXPECT_EQ (events.events, c.expectedEvents);
        ASSERT_EQ (static_cast<int> (userChanges.size()), c.expectedUserChanges);
        if (!userChanges.empty())
        {
            // The first reported change goes from normalised 0 to normalised 1, not from index to
            // index.
            EXPECT_EQ (userChanges.front(), std::make_pair (0.0f, 1.0f));
        }
    }
}

/** A processor whose tree holds one choice parameter with a single item. */
class SingleChoiceProcessor : public juce::AudioProcessor
{
public:
    // undoManager is declared before state, so it is already constructed when its address is
    // passed here.
    SingleChoiceProcessor() : state (*this, &undoManager, "PARAMETERS", createLayout()) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // One entry with default index 0, so the only valid selection is box ID 1.
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"only", 1}, "Only",
                                                                  juce::StringArray{"one"}, 0));
        return layout;
    }

    const juce::String getName() const override { return "single"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState state;
};

TEST (InlineComboBoxAttachment, ASingleChoiceAlwaysShowsItsItemAndAPickSendsNothing)
{
    SingleChoiceProcessor processor;
    ui_core::InlineComboBox box ("One");
    box.addItem ("one", 1);
    ui_panels::InlineComboBoxAttachment attachment (processor.state, "only", box);
    EXPECT_EQ (box.selectedId, 1);

    auto userChanges = 0;
    attachment.onChange = [&userChanges] (float, float) { ++userChanges; };
    ParameterEvents events (*processor.state.getParameter ("only"));
    // Picking the only item matches the current value, so no gesture, value change or callback is
    // expected.
    pick (box, 1);
    EXPECT_EQ (events.events, "");
    EXPECT_EQ (userChanges, 0);
    EXPECT_EQ (box.selectedId, 1);
}

TEST (InlineComboBoxAttachment, AnUnknownParameterLeavesTheBoxUnattached)
{
    PluginAudioProcessor processor;
    auto box = createAlgorithmCombo();
    auto ownHookCalls = 0;
    // The hook is set before attaching, so the test can show that a failed attachment leaves it in
    // place.
    box->onChange = [&ownHookCalls] (int) { ++ownHookCalls; };
    {
        ui_panels::InlineComboBoxAttachment attachment (processor.parameters, "captureAlgorythm", *box);
        EXPECT_FALSE (attachment.isAttached());
        // -1 means nothing is selected: an unattached box gets no initial update.
        EXPECT_EQ (box->selectedId, -1);
        box->onChange (1);
    }
    // Called after the attachment is destroyed, this must still reach the original hook.
    box->onChange (2);
    EXPECT_EQ (ownHookCalls, 2) << "the box's own hook is neither replaced nor cleared";
}
} // namespace
