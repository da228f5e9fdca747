// Stands in for a companion program: records its arguments and current directory, then exits.
// The record goes to the file named by COMPANION_STANDIN_RECORD, else next to the executable
// as "<executable>.record". Lines: the current directory, then one argument per line.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    std::string target;
    if (const char* named = std::getenv("COMPANION_STANDIN_RECORD"); named != nullptr && named[0] != '\0') {
        target = named;
    } else {
        char self[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return 1;
        target = std::string(self, static_cast<std::size_t>(n)) + ".record";
    }
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr)
        return 1;

    std::string text = std::string(cwd) + "\n";
    for (int i = 1; i < argc; ++i)
        text += std::string(argv[i]) + "\n";

    // Written aside and renamed, so a reader never sees half a record.
    const std::string temporary = target + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        return 1;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok)
        return 1;
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}
