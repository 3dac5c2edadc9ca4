/*
 * Paints a passive card with up to four stacked sections (title, wrapped message, a fixed routing
 * diagram, wrapped footer) and measures the height they need. getPreferredHeight and paint walk
 * the sections in the same order with the same gaps, so a change to one must be mirrored in the
 * other. Empty text, or a diagram height of 0 or less, drops that section together with its gap.
 */
#include "editor/overlays/WarningOverlayPanel.h"

#include <cmath>

namespace ui_core
{
namespace
{
// Three boxes 90 wide at a pitch of 110 span 2 * 110 + 90 = 310 px, which is the diagram width.
constexpr float diagramWidth = 310.0f;
constexpr float boxWidth = 90.0f;
constexpr float boxHeight = 40.0f;
constexpr float boxPitch = 110.0f;
constexpr float boxCornerRadius = 4.0f;
constexpr float diagramLineWidth = 1.5f;
constexpr float arrowHeadLength = 6.0f;
constexpr float arrowHeadHalfWidth = 3.0f;

int ceilToInt (float value) noexcept
{
    return static_cast<int> (std::ceil (value));
}

// A line with a filled head whose tip is the line's end point.
void drawArrow (juce::Graphics& g, juce::Line<float> line)
{
    g.drawLine (line, diagramLineWidth);

    // This is the unit vector along the line. The 1e-6 floor keeps a zero-length line from
    // dividing by zero.
    const auto direction = (line.getEnd() - line.getStart()) / juce::jmax (1.0e-6f, line.getLength());
    const juce::Point<float> normal{-direction.y, direction.x};
    // The head's base sits arrowHeadLength back from the tip, and its two other corners lie
    // arrowHeadHalfWidth to either side along the normal.
    const auto base = line.getEnd() - direction * arrowHeadLength;

    juce::Path head;
    head.addTriangle (line.getEnd(), base + normal * arrowHeadHalfWidth, base - normal * arrowHeadHalfWidth);
    g.fillPath (head);
}
} // namespace

WarningOverlayPanel::WarningOverlayPanel()
{
    // Neither the card nor its children take clicks, so it can lie over other components without
    // blocking them.
    setInterceptsMouseClicks (false, false);
}

WarningOverlayPanel::~WarningOverlayPanel() = default;

void WarningOverlayPanel::setStyle (const Style& newStyle)
{
    style = newStyle;
    repaint();
}

void WarningOverlayPanel::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    repaint();
}

void WarningOverlayPanel::setMessage (const juce::String& newMessage)
{
    message = newMessage;
    repaint();
}

void WarningOverlayPanel::setFooter (const juce::String& newFooter)
{
    footer = newFooter;
    repaint();
}

int WarningOverlayPanel::getTitleHeight() const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (style.titleFont, title, 0.0f, 0.0f);
    // This is the height of the title's glyph box as one unwrapped line, with whitespace excluded
    // and the result rounded up.
    return ceilToInt (glyphs.getBoundingBox (0, -1, false).getHeight());
}

juce::TextLayout WarningOverlayPanel::layoutWrappedText (const juce::String& text, float wrapWidth) const
{
    juce::AttributedString attributed;
    attributed.append (text, style.messageFont, style.messageColour);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setLineSpacing (1.2f);
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (attributed, wrapWidth);
    return layout;
}

int WarningOverlayPanel::getPreferredHeight() const
{
    // The text is wrapped at the fixed preferredWidth, not the current width. With an inset of 24
    // it wraps at 352 px.
    const auto wrapWidth = static_cast<float> (juce::jmax (0, preferredWidth - 2 * style.contentInset));
    auto height = 2 * style.contentInset;

    if (title.isNotEmpty())
        height += getTitleHeight() + style.titleGap;
    if (message.isNotEmpty())
        height += ceilToInt (layoutWrappedText (message, wrapWidth).getHeight()) + style.sectionGap;
    if (style.diagramHeight > 0)
        height += style.diagramHeight + style.sectionGap;
    if (footer.isNotEmpty())
        height += ceilToInt (layoutWrappedText (footer, wrapWidth).getHeight());

    return height;
}

void WarningOverlayPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (style.backgroundColour);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // The outline is inset by half the border width so the stroke stays inside the component. A
    // width of 1 starts it at 0.5.
    const auto halfBorder = style.borderWidth * 0.5f;
    const juce::Rectangle<float> outline (halfBorder, halfBorder,
                                          juce::jmax (0.0f, bounds.getWidth() - style.borderWidth),
                                          juce::jmax (0.0f, bounds.getHeight() - style.borderWidth));
    g.setColour (style.borderColour);
    g.drawRoundedRectangle (outline, style.cornerRadius, style.borderWidth);

    const auto inset = style.contentInset;
    juce::Rectangle<int> content (inset, inset, juce::jmax (0, getWidth() - 2 * inset),
                                  juce::jmax (0, getHeight() - 2 * inset));
    // Each call takes a row off the top of the remaining content, clamped to what is left. On a
    // short card the later sections get zero-height rows rather than negative ones.
    const auto cut = [&content] (int height)
    { return content.removeFromTop (juce::jlimit (0, content.getHeight(), height)); };

    if (title.isNotEmpty())
    {
        const auto row = cut (getTitleHeight());
        g.setFont (style.titleFont);
        g.setColour (style.titleColour);
        g.drawText (title, row, juce::Justification::centredLeft, true);
        cut (style.titleGap);
    }

    if (message.isNotEmpty())
    {
        // The text wraps at the actual content width, so a card not 400 wide can break lines
        // differently from the measured height.
        const auto layout = layoutWrappedText (message, static_cast<float> (content.getWidth()));
        layout.draw (g, cut (ceilToInt (layout.getHeight())).toFloat());
        cut (style.sectionGap);
    }

    if (style.diagramHeight > 0)
    {
        paintDiagram (g, cut (style.diagramHeight));
        cut (style.sectionGap);
    }

    if (footer.isNotEmpty())
    {
        const auto layout = layoutWrappedText (footer, static_cast<float> (content.getWidth()));
        // The footer gets all the remaining height, not its measured height.
        layout.draw (g, content.toFloat());
    }
}

void WarningOverlayPanel::paintDiagram (juce::Graphics& g, juce::Rectangle<int> row) const
{
    // A 310 px figure centred on the row: it may reach past the edges of a narrower row.
    const auto left = static_cast<float> (row.getX() + row.getWidth() / 2) - diagramWidth * 0.5f;
    const auto top = static_cast<float> (row.getY()) + 10.0f;
    const auto midY = top + boxHeight * 0.5f;

    const char* const boxTexts[] = {"Test Signal", "Device\nUnder Test", "Tessaline\nZevev"};
    g.setFont (style.diagramFont);
    g.setColour (style.diagramBoxColour);
    // Box i starts at left + 110 * i, giving offsets 0, 110 and 220. The arrows bridge the 20 px
    // gaps between boxes.
    for (int i = 0; i < 3; ++i)
    {
        const juce::Rectangle<float> box (left + boxPitch * static_cast<float> (i), top, boxWidth, boxHeight);
        g.drawRoundedRectangle (box, boxCornerRadius, diagramLineWidth);
        g.drawFittedText (boxTexts[i], box.toNearestInt(), juce::Justification::centred, 2);
    }

    g.setColour (style.diagramArrowColour);
    drawArrow (g, {left + boxWidth, midY, left + boxPitch, midY});
    drawArrow (g, {left + boxPitch + boxWidth, midY, left + 2.0f * boxPitch, midY});

    // The sidechain route: from the test signal down, across and up into the plug-in.
    const auto sourceX = left + boxWidth * 0.5f;
    const auto targetX = left + 2.0f * boxPitch + boxWidth * 0.5f;
    const auto routeY = top + boxHeight + 20.0f;
    // The vertical line stops at the head's base, 6 px below the third box. The filled triangle
    // then covers the last 6 px up to the box edge.
    const auto headBaseY = top + boxHeight + arrowHeadLength;
    g.drawLine (sourceX, top + boxHeight, sourceX, routeY, diagramLineWidth);
    g.drawLine (sourceX, routeY, targetX, routeY, diagramLineWidth);
    g.drawLine (targetX, routeY, targetX, headBaseY, diagramLineWidth);

    juce::Path head;
    head.addTriangle (targetX, top + boxHeight, targetX - arrowHeadHalfWidth, headBaseY, targetX + arrowHeadHalfWidth,
                      headBaseY);
    g.fillPath (head);

    // The 60 px slot starting 125 px in covers 125 to 185, so the label is centred on the
    // diagram's midpoint at 155, just below the route.
    g.drawText ("Sidechain", juce::Rectangle<float> (left + 125.0f, routeY + 4.0f, 60.0f, 14.0f),
                juce::Justification::centred, false);
}
} // namespace ui_core
