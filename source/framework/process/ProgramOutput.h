#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace framework
{
/** Runs a program without a shell and gives back what it wrote on its standard output, for asking the desktop about
    a setting.

    `command` holds the program's path and then its arguments. The program runs as ChildProgram starts it (only its
    three standard descriptors, with /dev/null as input and error output, held by its process descriptor) and never
    longer than `bound`: the output is read without blocking and the call returns once the program has ended and what
    it wrote is read, even while a helper it started still holds its output. A program still running at the bound, or
    writing more than `maxBytes`, is killed and reaped by the shared ChildReaper, so that the caller never waits for
    it and no zombie stays.

    The output when the program ended within the bound with exit status 0 (as this process reaped it: a host that
    reaps every child leaves no status) and wrote at most `maxBytes`; nothing otherwise (also when it could not be
    started). */
std::optional<std::string> readProgramOutput (const std::vector<std::string>& command, std::chrono::milliseconds bound,
                                              std::size_t maxBytes);
} // namespace framework
