/*
 * Renders each text widget in a series of states and places the renders side by side with captions
 * in one strip image per scale. Backdrop puts the widget in a desktop window so that real mouse
 * events can be sent through its peer. Each State's enter runs before its render and its leave
 * after, so a state inherits anything earlier states did not undo. The combo box tests also find
 * the open popup window by its look and feel, move the highlight down two entries and render the
 * window on its own.
 */
#include "MessagePump.h"
#include "RenderSupport.h"

#include "../ui_core/text/UiTextTestSupport.h"

#include "ui_core/text/ComboBox.h"
#include "ui_core/theme/FontHelpers.h"
#include "ui_core/text/InlineComboBox.h"
#include "ui_core/text/TextButton.h"
#include "ui_core/text/TextEditor.h"
#include "ui_core/text/TextLabel.h"
#include "ui_core/theme/Theme.h"
#include "ui_core/text/TooltipDisplayPanel.h"

#include <functional>
#include <vector>

namespace
{
using namespace ui_core;

constexpr int pad = 10;
constexpr float scales[] = {1.0f, 2.0f};

/** The dark surface a widget sits on in the editor, with the widget inset by `pad`. */
class Backdrop : public juce::Component
{
public:
    Backdrop (juce::Component& w, int width, int height) : widget (w)
    {
        // The backdrop is the widget size plus pad on every side, so a 120 by 32 button gives a
        // 140 by 52 backdrop.
        setSize (width + 2 * pad, height + 2 * pad);
        addAndMakeVisible (widget);
        widget.setBounds (pad, pad, width, height);
        // Being on the desktop gives the backdrop a peer, which mouse() needs to deliver events.
        setTopLeftPosition (tz_test::testWindowPosition);
        addToDesktop (0);
        setVisible (true);
    }

    ~Backdrop() override
    {
        // Leaves the desktop, then detaches the widget, which is owned by the test.
        removeFromDesktop();
        removeChildComponent (&widget);
    }

    void paint (juce::Graphics& g) override { g.fillAll (Theme::colours()[13]); }

    /** Moves the main mouse to the widget's centre (or away from it) and presses or releases its button. */
    void mouse (bool over, bool buttonDown)
    {
        // The away position (1, 1) lies in the pad corner, off the widget but still inside the
        // window.
        const auto position = over ? widget.getBounds().getCentre().toFloat() : juce::Point<float> (1.0f, 1.0f);
        const auto mods =
            buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        // currentModifiers is set as well, so code reading the global modifier state sees the same
        // button as the event carries.
        juce::ModifierKeys::currentModifiers = mods;

        // Without a peer the event is not sent.
        if (auto* peer = getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
    }

private:
    juce::Component& widget;
};

/** One rendered state of a widget. */
struct Shot
{
    juce::String state;
    juce::Image image;
};

/** Lays the states of one widget side by side with their names underneath. */
juce::Image makeStrip (const std::vector<Shot>& shots, float scale)
{
    // The gap and caption height scale with the image, giving 16 and 32 at 2x; the width is one
    // gap plus each shot's width and gap, e.g. two 140-wide shots at 1x give 8 + 148 + 148 = 304.
    const auto gap = juce::roundToInt (8.0f * scale);
    const auto caption = juce::roundToInt (16.0f * scale);
    int width = gap, height = 0;

    for (const auto& shot : shots)
    {
        width += shot.image.getWidth() + gap;
        height = juce::jmax (height, shot.image.getHeight());
    }

    // Tall enough for the tallest shot, the caption row and a gap above and below; shorter shots
    // leave blank space beneath them.
    juce::Image strip (juce::Image::ARGB, width, height + caption + 2 * gap, true);
    juce::Graphics g (strip);
    g.fillAll (Theme::colours()[14].darker (0.2f));
    g.setFont (makeFont (interRegular, 10.0f * scale));
    int x = gap;

    for (const auto& shot : shots)
    {
        g.drawImageAt (shot.image, x, gap);
        g.setColour (juce::Colours::lightgrey);
        // Every caption is drawn on the same row, just below the tallest shot.
        g.drawText (shot.state, x, gap + height, shot.image.getWidth(), caption, juce::Justification::centred);
        x += shot.image.getWidth() + gap;
    }

    return strip;
}

/** A named state: brings the widget into it before the render, and out of it afterwards. */
struct State
{
    juce::String name;
    std::function<void()> enter;
    std::function<void()> leave;
};

void renderStates (const juce::String& name, juce::Component& target, const std::vector<State>& states)
{
    for (const auto scale : scales)
    {
        std::vector<Shot> shots;

        for (const auto& state : states)
        {
            // enter and leave may be empty, in which case the state renders whatever the previous
            // state left.
            if (state.enter)
                state.enter();

            // Every state is rendered at one scale before moving to the next scale, so the whole
            // enter and leave sequence runs once per scale.
            shots.push_back ({state.name, tz_test::renderComponent (target, scale)});

            if (state.leave)
                state.leave();
        }

        tz_test::saveRender (makeStrip (shots, scale), name + "_" + juce::String (static_cast<int> (scale)) + "x");
    }
}

void closeMenus()
{
    tz_test::closeAllMenus();
}

/** Renders the open menu drawn with a look at both scales. */
void renderOpenMenu (const juce::String& name, const juce::LookAndFeel& look)
{
    juce::Component* window = nullptr;
    // window is assigned inside the predicate, so it is non-null once the wait succeeds; if the
    // wait fails, ASSERT_TRUE returns from this function before any key press.
    ASSERT_TRUE (tz_test::pumpUntil ([&] { return (window = tz_test::findOpenMenuWindow (look)) != nullptr; }));
    // Highlight the second entry so the highlight colours show.
    window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    window->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    for (const auto scale : scales)
        tz_test::saveRender (tz_test::renderComponent (*window, scale),
                             name + "_" + juce::String (static_cast<int> (scale)) + "x");
}
} // namespace

TEST (TextWidgetRenders, TextButton)
{
    TextButton button ("saveBtn");
    button.setText ("Save");
    button.setStyle (makeThemedTextButtonStyle());
    Backdrop backdrop (button, 120, 32);

    // Order matters here: "toggled pressed" relies on the toggle set by "toggled", and its leave
    // clears that toggle before "disabled".
    renderStates ("text_button", backdrop,
                  {{"normal", [&] { button.setState (juce::Button::buttonNormal); }, {}},
                   {"hover", [&] { button.setState (juce::Button::buttonOver); }, {}},
                   {"pressed", [&] { button.setState (juce::Button::buttonDown); }, {}},
                   {"toggled",
                    [&]
                    {
                        button.setToggleState (true, juce::dontSendNotification);
                        button.setState (juce::Button::buttonNormal);
                    },
                    {}},
                   {"toggled pressed", [&] { button.setState (juce::Button::buttonDown); },
                    [&] { button.setToggleState (false, juce::dontSendNotification); }},
                   {"disabled",
                    [&]
                    {
                        button.setState (juce::Button::buttonNormal);
                        button.setEnabled (false);
                    },
                    [&] { button.setEnabled (true); }}});
}

TEST (TextWidgetRenders, TextLabel)
{
    TextLabel label ("Smoothing");
    label.setStyle (makeTextLabelStyle());
    // The height comes from the label's preferred height; the width is fixed at 100.
    Backdrop backdrop (label, 100, label.getPreferredHeight());

    renderStates (
        "text_label", backdrop,
        {{"normal", {}, {}}, {"disabled", [&] { label.setEnabled (false); }, [&] { label.setEnabled (true); }}});
}

TEST (TextWidgetRenders, TextEditor)
{
    TextEditor editor ("artistNameEditor");
    editor.setStyle (makeThemedTextEditorStyle());
    editor.setText ("Quillmere artist");
    Backdrop backdrop (editor, 200, 32);

    renderStates ("text_editor", backdrop,
                  {{"normal", {}, {}},
                   {"hover", [&] { backdrop.mouse (true, false); }, [&] { backdrop.mouse (false, false); }},
                   {"focused",
                    [&]
                    {
                        // Focus and selection are set, then messages are pumped so the focus
                        // change is handled before the render.
                        editor.grabKeyboardFocus();
                        editor.selectAll();
                        tz_test::pumpFor (20);
                    },
                    [&]
                    {
                        // The selection is cleared before focus is released, so later states do
                        // not show it.
                        editor.setHighlightedRegion ({});
                        editor.giveAwayKeyboardFocus();
                    }},
                   {"disabled", [&] { editor.setEnabled (false); }, [&] { editor.setEnabled (true); }},
                   {"empty", [&] { editor.clear(); }, [&] { editor.setText ("Quillmere artist"); }}});
}

TEST (TextWidgetRenders, ComboBox)
{
    ComboBox box ("contrastBox");
    box.setStyle (makeThemedComboBoxStyle());
    box.addItem ("Follow system", 1);
    box.addItem ("Standard", 2);
    box.addItem ("Medium", 3);
    box.addItem ("High", 4);
    box.setSelectedId (2, juce::dontSendNotification);
    Backdrop backdrop (box, 180, 32);

    renderStates ("text_combo_box", backdrop,
                  {{"normal", {}, {}},
                   {"hover", [&] { backdrop.mouse (true, false); }, [&] { backdrop.mouse (false, false); }},
                   {"pressed (open)", [&] { box.showPopup(); },
                    [&]
                    {
                        // The popup is hidden and any menu windows left over are closed, so the
                        // next state renders a closed box.
                        box.hidePopup();
                        closeMenus();
                    }},
                   {"focused", [&] { box.grabKeyboardFocus(); }, [&] { box.giveAwayKeyboardFocus(); }},
                   {"disabled", [&] { box.setEnabled (false); }, [&] { box.setEnabled (true); }},
                   {"placeholder",
                    [&]
                    {
                        // Id 0 selects nothing, so the placeholder text shows; leave restores item
                        // 2.
                        box.setSelectedId (0, juce::dontSendNotification);
                        box.setTextWhenNothingSelected ("Choose");
                    },
                    [&] { box.setSelectedId (2, juce::dontSendNotification); }}});

    // After the state strips, the popup is opened again and rendered on its own with the combo's
    // popup look and feel.
    box.showPopup();
    renderOpenMenu ("text_combo_box_menu", box.getPopupLookAndFeel());
    box.hidePopup();
    closeMenus();
}

namespace
{
// Makes the protected showPopupMenu public so the test can open the menu directly.
struct OpenableInlineComboBox : InlineComboBox
{
    using InlineComboBox::InlineComboBox;
    using InlineComboBox::showPopupMenu;
};
} // namespace

TEST (TextWidgetRenders, InlineComboBox)
{
    OpenableInlineComboBox box ("Size");
    box.setStyle (makeInlineComboBoxStyle());
    box.addItem ("16384 points", 1, "16k");
    box.addItem ("32768 points", 2, "32k");
    box.addItem ("65536 points", 3, "64k");
    // Selects item 2 by writing the field directly.
    box.selectedId = 2;
    Backdrop backdrop (box, 90, 40);

    // Several states have no leave. The hover from "hover" stays through "pressed (open)" and
    // "disabled", and "disabled hover" adds one render of both before its leave undoes them.
    renderStates ("text_inline_combo_box", backdrop,
                  {{"normal", {}, {}},
                   {"hover", [&] { backdrop.mouse (true, false); }, {}},
                   {"pressed (open)", [&] { box.showPopupMenu(); }, [&] { closeMenus(); }},
                   {"disabled", [&] { box.setEnabled (false); }, {}},
                   {"disabled hover",
                    {},
                    [&]
                    {
                        box.setEnabled (true);
                        backdrop.mouse (false, false);
                    }}});

    box.showPopupMenu();
    renderOpenMenu ("text_inline_combo_box_menu", box.getPopupLookAndFeel());
    closeMenus();
}

TEST (TextWidgetRenders, TooltipDisplayPanel)
{
    TooltipDisplayPanel panel;
    juce::String text;
    // text is captured by reference, so assigning to it changes what textSource returns.
    panel.textSource = [&] { return text; };
    Backdrop backdrop (panel, 220, 18);
    // timerCallback is called through a Timer reference, so the test drives the panel tick by tick
    // without a running timer.
    auto& timer = static_cast<juce::Timer&> (panel);
    const auto plain = panel.getStyle();
    auto rounded = plain;
    // rounded copies the default style and changes only the corner radius, outline colour and
    // outline thickness.
    rounded.cornerRadius = 6.0f;
    rounded.outlineColour = Theme::surfaceColours()[3];
    rounded.outlineThickness = 1.0f;

    renderStates ("text_tooltip_panel", backdrop,
                  {{"fits",
                    [&]
                    {
                        panel.setStyle (plain);
                        text = "Smoothing of the fitted curve";
                        timer.timerCallback();
                    },
                    {}},
                   {"too wide, start",
                    [&]
                    {
                        text = "A tooltip that is much too long to fit into the status panel";
                        timer.timerCallback();
                    },
                    {}},
                   {"scrolled",
                    [&]
                    {
                        // Calls timerCallback 100 more times with the long text left unchanged,
                        // between the "too wide, start" and "scrolled" renders.
                        for (int i = 0; i < 100; ++i)
                            timer.timerCallback();
                    },
                    {}},
                   {"rounded",
                    [&]
                    {
                        // "fits" sets the plain style only at its own start, so the rounded style
                        // set here also stays in force for "empty".
                        panel.setStyle (rounded);
                        text = "Smoothing of the fitted curve";
                        timer.timerCallback();
                    },
                    {}},
                   {"empty",
                    [&]
                    {
                        text.clear();
                        timer.timerCallback();
                    },
                    {}}});
}
