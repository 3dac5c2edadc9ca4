#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace tz_test
{
/** Folder the kit renders go to (<build>/renders). */
inline juce::File getRenderFolder()
{
#ifdef TZ_RENDER_DIR
    return juce::File (TZ_RENDER_DIR);
#else
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tz-renders");
#endif
}

/** Paints a component (and its children) at the given UI scale into an ARGB image. */
inline juce::Image renderComponent (juce::Component& component, float scale)
{
    const auto w = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getWidth()) * scale));
    const auto h = juce::jmax (1, juce::roundToInt (static_cast<float> (component.getHeight()) * scale));
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

/** Writes an image as <render folder>/<name>.png; fails the current test when it cannot be written. */
inline void saveRender (const juce::Image& image, const juce::String& name)
{
    ASSERT_TRUE (image.isValid()) << name;
    auto folder = getRenderFolder();
    // Render tests run in parallel: another one creating the folder first is no failure.
    const auto created = folder.createDirectory();
    ASSERT_TRUE (created.wasOk() || folder.isDirectory())
        << folder.getFullPathName() << ": " << created.getErrorMessage();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out)) << file.getFullPathName();
    out.flush();
    ASSERT_TRUE (out.getStatus().wasOk()) << file.getFullPathName();
}
} // namespace tz_test
