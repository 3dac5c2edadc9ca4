#include "framework/fonts/FontsConfReader.h"

#include "framework/files/RegularFile.h"

#include <expat.h>

#include <climits>
#include <cstring>

namespace framework
{
namespace
{
// The framework has always taken `dir` in any case of its letters.
bool isDirTag (const XML_Char* name)
{
    const char* dir = "dir";
    for (; *dir != 0; ++name, ++dir)
        if ((*name | 0x20) != *dir)
            return false;
    return *name == 0;
}

// The text of an element without XML's white space around it.
std::string_view trimmed (std::string_view text)
{
    const auto* space = " \t\r\n";
    const auto first = text.find_first_not_of (space);
    if (first == std::string_view::npos)
        return {};
    return text.substr (first, text.find_last_not_of (space) - first + 1);
}

// Collects the text of every `dir` element directly under the document element from expat's events; the first
// refusal stops the parser.
class DirectoryCollector
{
public:
    explicit DirectoryCollector (XML_Parser p) : parser (p)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetSkippedEntityHandler (parser, skippedEntity);
    }

    std::optional<std::vector<FontsConfDirectory>> take (bool parsed)
    {
        if (!parsed || refused)
            return std::nullopt;
        return std::move (directories);
    }

private:
    static DirectoryCollector& of (void* data) { return *static_cast<DirectoryCollector*> (data); }

    static void startElement (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& collector = of (data);
        if (++collector.depth != 2 || !isDirTag (name))
            return;

        collector.inDirectory = true;
        collector.text.clear();
        collector.xdgPrefix = false;
        for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            if (std::strcmp (attribute[0], "prefix") == 0)
                collector.xdgPrefix = std::strcmp (attribute[1], "xdg") == 0;
    }

    static void endElement (void* data, const XML_Char*)
    {
        auto& collector = of (data);
        if (collector.depth-- != 2 || !collector.inDirectory)
            return;

        collector.inDirectory = false;
        if (const auto path = trimmed (collector.text); !path.empty())
            collector.directories.push_back ({std::string (path), collector.xdgPrefix});
    }

    static void characterData (void* data, const XML_Char* text, int length)
    {
        auto& collector = of (data);
        if (collector.inDirectory)
            collector.text.append (text, static_cast<std::size_t> (length));
    }

    // An internal subset could declare entities or default attributes: stopped where it starts. A declaration
    // that only names an outside file passes, and that file is never read.
    static void startDoctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
    {
        if (hasInternalSubset != 0)
            of (data).refuse();
    }

    // A reference to an entity that only the unread outside file could declare.
    static void skippedEntity (void* data, const XML_Char*, int) { of (data).refuse(); }

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    XML_Parser parser;
    int depth = 0;
    bool inDirectory = false;
    bool xdgPrefix = false;
    bool refused = false;
    std::string text;
    std::vector<FontsConfDirectory> directories;
};
} // namespace

std::optional<std::vector<FontsConfDirectory>> parseFontsConf (std::string_view text)
{
    if (text.size() > static_cast<std::size_t> (INT_MAX))
        return std::nullopt;

    auto* parser = XML_ParserCreate (nullptr);
    if (parser == nullptr)
        return std::nullopt;

    DirectoryCollector collector (parser);
    const auto parsed = XML_Parse (parser, text.data(), static_cast<int> (text.size()), XML_TRUE) == XML_STATUS_OK;
    auto directories = collector.take (parsed);
    XML_ParserFree (parser);
    return directories;
}

std::optional<std::vector<FontsConfDirectory>> readFontsConf (const char* path)
{
    const auto text = readRegularFile (path, maxFontsConfSize);
    return text.has_value() ? parseFontsConf (*text) : std::nullopt;
}
} // namespace framework
