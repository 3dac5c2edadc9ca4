// Stands in for the browser launcher in the URL opener's tests: writes the numbers of the descriptors it was started
// with, one a line, to the file that TZ_DESCRIPTOR_RECORD names (written aside and renamed, so that it appears whole).
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main()
{
    const auto* record = std::getenv ("TZ_DESCRIPTOR_RECORD");
    auto* folder = opendir ("/proc/self/fd");
    if (record == nullptr || folder == nullptr)
        return 2;

    std::vector<int> descriptors;
    while (const auto* entry = readdir (folder))
        if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != dirfd (folder))
            descriptors.push_back (std::atoi (entry->d_name));
    closedir (folder);
    std::sort (descriptors.begin(), descriptors.end());

    const auto part = std::string (record) + ".part";
    auto* file = std::fopen (part.c_str(), "w");
    if (file == nullptr)
        return 3;
    for (const auto descriptor : descriptors)
        std::fprintf (file, "%d\n", descriptor);
    return std::fclose (file) == 0 && std::rename (part.c_str(), record) == 0 ? 0 : 4;
}
