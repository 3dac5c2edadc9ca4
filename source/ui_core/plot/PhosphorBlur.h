#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace ui_core
{
/** A blur applied in place to a premultiplied ARGB glow image. */
class PhosphorBlur
{
public:
    /** Owners hold blurs through std::unique_ptr<PhosphorBlur>. */
    virtual ~PhosphorBlur() = default;

    /** Blurs the whole image in place; a null or empty image is left alone. */
    virtual void apply (juce::Image& image) = 0;
};

/** Makes the stack blur with the given radius (limited to 1..31 when it is applied). */
std::unique_ptr<PhosphorBlur> makeStackBlur (int radius);

/** The stack-blur radius that matches the blur kernel size K of a glow: sigma from K, the radius from sigma. */
int stackBlurRadiusForKernel (int kernel);

/** The calling thread's two scratch buffers for a blur, each holding at least width x height pixels. */
struct BlurScratch
{
    juce::uint32* a = nullptr;
    juce::uint32* b = nullptr;
    int rowBytes = 0;
};

/** Returns the calling thread's scratch buffers, grown (never shrunk) to width x height pixels. */
BlurScratch getBlurScratch (int width, int height);

/** Copies the image's rows into a tightly packed buffer of rowBytes per row. */
void readImagePixels (const juce::Image& image, juce::uint32* destination, int rowBytes, int numRows);

/** Copies a tightly packed buffer of rowBytes per row back into the image. */
void writeImagePixels (juce::Image& image, const juce::uint32* source, int rowBytes, int numRows);

/** One stack-blur pass over count pixels spaced stride pixels apart; stack holds 2 x radius + 1 entries. */
void stackBlurLine (const juce::uint32* source, juce::uint32* destination, int count, int stride, int radius,
                    juce::uint32* stack);

/** Blurs the image one row and one column at a time (any size; radius limited to 1..31). */
void stackBlurScalar (juce::Image& image, int radius);

/** Blurs the image four rows and four columns at a time with vector arithmetic (width and height at least 4;
    radius limited to 1..31), in place with copies of only the four lines at hand; gives the same pixels as
    stackBlurScalar. */
void stackBlurSimd4 (juce::Image& image, int radius);
} // namespace ui_core
