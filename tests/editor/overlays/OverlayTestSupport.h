#pragma once

#include "ui_core/text/OverlayHost.h"

#include "../../ui_core/text/UiTextTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace tz_test
{
/** The component dialogs attach to, as the editor is: an overlay host with a plain child and an always-on-top
    child of its own, put on the desktop so that real mouse and focus events reach it. */
class OverlayHostWindow : public juce::Component, public ui_core::OverlayHost
{
public:
    OverlayHostWindow (int width, int height)
    {
        setSize (width, height);
        addAndMakeVisible (plainChild);
        plainChild.setBounds (getLocalBounds());
        pinnedChild.setAlwaysOnTop (true);
        addAndMakeVisible (pinnedChild);
        pinnedChild.setBounds (0, 0, 10, 10);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    /** A press and release of the main mouse button at a point of the host. */
    void click (juce::Point<int> position)
    {
        injectMouse (*this, position.toFloat(), false);
        injectMouse (*this, position.toFloat(), true);
        injectMouse (*this, position.toFloat(), false);
    }

    /** A click in the middle of a component inside the host. */
    void clickOn (juce::Component& target) { click (getLocalPoint (&target, target.getLocalBounds().getCentre())); }

    juce::Component plainChild, pinnedChild;

private:
    ScopedDesktopWindow window{*this};
};
} // namespace tz_test
