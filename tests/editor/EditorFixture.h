#pragma once

#include "EditorTestSupport.h"
#include "TempHome.h"

#include <gtest/gtest.h>

namespace tz_test
{
/** A fed processor and, once opened, its editor, with HOME in a fresh folder. */
class EditorTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        processor = makeEditorTestProcessor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        TempHomeTest::TearDown();
    }

    PluginProcessorEditor& openEditor()
    {
        editor = std::make_unique<PluginProcessorEditor> (*processor);
        return *editor;
    }

    // Samples fed so far; the next feed continues the sine.
    long long fed = 0;

    void feed (int count)
    {
        feedSineThroughTanh (*processor, fed, count);
        fed += count;
    }

    void set (const char* id, float plainValue) { ASSERT_TRUE (setPlainParameter (*processor, id, plainValue)) << id; }

    float raw (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginProcessorEditor> editor;
};
} // namespace tz_test
