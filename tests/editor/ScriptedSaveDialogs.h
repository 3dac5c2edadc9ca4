#pragma once

#include "editor/overlays/SaveFileDialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tz_test
{
/** Stand-in for the save flow's dialogs: records what the editor asks and lets the test answer. The record is
    shared, so a test can still answer after the editor that owned the stand-in is gone. */
class ScriptedSaveDialogs : public SaveFileDialogs
{
public:
    struct Record
    {
        std::vector<Request> choices; // every save dialog opened
        std::function<void (const juce::File&)> pendingChoice;
        std::vector<juce::File> questions; // every overwrite question asked
        std::function<void (bool)> pendingAnswer;
        std::vector<std::pair<juce::File, juce::String>> errors; // every failure shown

        /** Answers the open save dialog with a file (an empty one for Cancel). */
        void choose (const juce::File& file)
        {
            auto answer = std::exchange (pendingChoice, nullptr);
            ASSERT_TRUE (answer != nullptr) << "no save dialog is open";
            answer (file);
        }

        /** Answers the open overwrite question. */
        void answer (bool replace)
        {
            auto onAnswer = std::exchange (pendingAnswer, nullptr);
            ASSERT_TRUE (onAnswer != nullptr) << "no question is open";
            onAnswer (replace);
        }
    };

    explicit ScriptedSaveDialogs (std::shared_ptr<Record> sharedRecord) : record (std::move (sharedRecord)) {}

    void chooseFile (const Request& request, std::function<void (const juce::File&)> onChosen) override
    {
        record->choices.push_back (request);
        record->pendingChoice = std::move (onChosen);
    }

    void confirmOverwrite (const juce::File& file, std::function<void (bool)> onAnswer) override
    {
        record->questions.push_back (file);
        record->pendingAnswer = std::move (onAnswer);
    }

    void showSaveError (const juce::File& file, const juce::String& reason) override
    {
        record->errors.emplace_back (file, reason);
    }

    bool isWaitingForUser() const override
    {
        return record->pendingChoice != nullptr || record->pendingAnswer != nullptr;
    }

private:
    std::shared_ptr<Record> record;
};
} // namespace tz_test
