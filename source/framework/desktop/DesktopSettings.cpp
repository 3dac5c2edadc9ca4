/*
 * Turns what desktop settings programs print into display scales, using a cursor that consumes
 * text from the front and refuses anything unexpected. Each read function runs a fixed program
 * through readProgramOutput, bounded by desktopSettingsBound and maxDesktopSettingsOutput, then
 * hands the output to the matching parser. A failure at any step gives nothing. Both parsers
 * require the whole text to be consumed, apart from white space.
 */
#include "framework/desktop/DesktopSettings.h"

#include "framework/process/ProgramOutput.h"

#include <charconv>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace framework
{
namespace
{
/** Reads a value's text from the front, exactly: every step either takes what it expects or refuses. */
class TextCursor
{
public:
    explicit TextCursor (std::string_view t) : text (t) {}

    void skipSpace()
    {
        while (!text.empty() && isSpace (text.front()))
            text.remove_prefix (1);
    }

    bool take (char c)
    {
        if (text.empty() || text.front() != c)
            return false;
        text.remove_prefix (1);
        return true;
    }

    bool atEnd() const { return text.empty(); }

    // A name in single or double quotes, with no escape in it.
    std::optional<std::string_view> takeQuoted()
    {
        // On refusal the cursor is left where it was; only a complete quoted name advances it.
        if (text.empty() || (text.front() != '\'' && text.front() != '"'))
            return std::nullopt;
        const auto quote = text.front();
        // The search starts at 1 so the opening quote is not matched; '' yields an empty name.
        const auto end = text.find (quote, 1);
        if (end == std::string_view::npos)
            return std::nullopt;
        const auto name = text.substr (1, end - 1);
        if (name.find ('\\') != std::string_view::npos)
            return std::nullopt;
        text.remove_prefix (end + 1);
        return name;
    }

    // A decimal whole number that fits the type: digits, with a minus sign for a signed type.
    template <typename Number> std::optional<Number> takeNumber()
    {
        if (text.empty() || !(isDigit (text.front()) || (std::is_signed_v<Number> && text.front() == '-')))
            return std::nullopt;
        Number value{};
        // A number outside the type's range, such as 4294967296 for uint32, gives
        // result_out_of_range and is refused.
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
        if (error != std::errc())
            return std::nullopt;
        text.remove_prefix (static_cast<std::size_t> (end - text.data()));
        return value;
    }

    bool takeWord (std::string_view word)
    {
        // substr never throws here because the position is 0. Text shorter than the word just
        // compares unequal.
        if (text.substr (0, word.size()) != word)
            return false;
        text.remove_prefix (word.size());
        return true;
    }

private:
    static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isDigit (char c) { return c >= '0' && c <= '9'; }

    std::string_view text;
};

// What a settings program printed, when it ran as it should.
std::optional<std::string> runSettingsProgram (std::vector<std::string> command)
{
    return readProgramOutput (command, desktopSettingsBound, maxDesktopSettingsOutput);
}
} // namespace

std::optional<double> parseUbuntuDisplayScale (std::string_view dconfOutput, std::string_view displayName)
{
    TextCursor in (dconfOutput);
    // Holds the last matching entry, so {'a': 8, 'a': 12} read for 'a' gives 12.
    std::optional<std::int32_t> eighths;

    in.skipSpace();
    if (!in.take ('{'))
        return std::nullopt;

    in.skipSpace();
    // An empty dictionary skips the loop and then fails below, because no display was found.
    if (!in.take ('}'))
    {
        for (;;)
        {
            in.skipSpace();
            const auto name = in.takeQuoted();
            in.skipSpace();
            if (!name.has_value() || !in.take (':'))
                return std::nullopt;

            in.skipSpace();
            // Every entry's value must parse, even when its name does not match. A malformed entry
            // anywhere refuses the whole text.
            const auto value = in.takeNumber<std::int32_t>();
            if (!value.has_value())
                return std::nullopt;
            if (*name == displayName)
                eighths = value;

            in.skipSpace();
            if (in.take ('}'))
                break;
            if (!in.take (','))
                return std::nullopt;
        }
    }

    in.skipSpace();
    // Zero or a negative count of eighths is refused rather than turned into a scale.
    if (!in.atEnd() || !eighths.has_value() || *eighths <= 0)
        return std::nullopt;

    // For example, 12 eighths gives 1.5.
    return *eighths / 8.0;
}

std::optional<double> parseGnomeScalingFactor (std::string_view gsettingsOutput)
{
    TextCursor in (gsettingsOutput);
    in.skipSpace();
    // Exactly one space must follow the type word; a tab there is refused, and further spaces are
    // skipped next.
    if (!in.takeWord ("uint32") || !in.take (' '))
        return std::nullopt;

    in.skipSpace();
    const auto value = in.takeNumber<std::uint32_t>();
    in.skipSpace();
    // "uint32 2\n" gives 2.0; a second number or any trailing word is refused.
    if (!value.has_value() || !in.atEnd())
        return std::nullopt;

    return static_cast<double> (*value);
}

std::optional<double> readUbuntuDisplayScale (std::string_view displayName)
{
    const auto output = runSettingsProgram ({"/usr/bin/dconf", "read", "/com/ubuntu/user-interface/scale-factor"});
    // When the program gives no output, the result is nothing and the parser is never called.
    return output.has_value() ? parseUbuntuDisplayScale (*output, displayName) : std::nullopt;
}

std::optional<double> readGnomeScalingFactor()
{
    const auto output =
        runSettingsProgram ({"/usr/bin/gsettings", "get", "org.gnome.desktop.interface", "scaling-factor"});
    return output.has_value() ? parseGnomeScalingFactor (*output) : std::nullopt;
}

std::optional<std::string> readGnomeThemeName()
{
    // Returned unparsed, with the quotes and any line ending the program printed.
    return runSettingsProgram ({"/usr/bin/gsettings", "get", "org.gnome.desktop.interface", "gtk-theme"});
}
} // namespace framework
