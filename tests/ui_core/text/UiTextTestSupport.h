#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

namespace tz_test
{
/** Counts the repaint requests of the component it is attached to (it is owned by that component). */
class RepaintSpy : public juce::CachedComponentImage
{
public:
    /** Attaches a new spy to a visible component and returns it. */
    static RepaintSpy& attach (juce::Component& component)
    {
        auto* spy = new RepaintSpy();
        component.setVisible (true);
        component.setCachedComponentImage (spy);
        return *spy;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

/** Where the tests put their windows: low on the left, away from where the pointer rests (the middle of the
    screen) and from the windows of other test programs that run at the same time on the same display. */
inline constexpr juce::Point<int> testWindowPosition{20, 600};

/** Puts a component on the desktop and takes it off again. */
class ScopedDesktopWindow
{
public:
    explicit ScopedDesktopWindow (juce::Component& c, juce::Point<int> topLeft = testWindowPosition) : component (c)
    {
        component.setTopLeftPosition (topLeft);
        component.addToDesktop (0);
        component.setVisible (true);
    }

    ~ScopedDesktopWindow()
    {
        if (safe != nullptr)
            safe->removeFromDesktop();
    }

private:
    juce::Component& component;
    juce::Component::SafePointer<juce::Component> safe{&component};
};

/** Delivers a mouse event of the main mouse to a component on the desktop, at a position inside it. */
inline void injectMouse (juce::Component& onDesktop, juce::Point<float> position, bool buttonDown)
{
    auto* peer = onDesktop.getPeer();

    if (peer == nullptr)
        return;

    const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

/** The first open (visible) menu window drawn with the given look, or null. */
inline juce::Component* findOpenMenuWindow (const juce::LookAndFeel& look)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && &c->getLookAndFeel() == &look)
            return c;

    return nullptr;
}

/** True while any popup menu window is visible on the desktop. */
inline bool anyMenuVisible()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible() && c->getName() == "menu")
            return true;

    return false;
}

/** Closes every menu and lets the framework delete the windows. */
inline void closeAllMenus()
{
    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return juce::Desktop::getInstance().getNumComponents() == 0 || !anyMenuVisible(); }, 2000);
    pumpFor (20);
}
} // namespace tz_test
