#include "host/temporary_folder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

bool makeTemporaryFolder(const char *prefix, std::string &folder, std::string &parent,
                         unsigned long &error)
{
    const char *temporary = std::getenv("TMPDIR");
    parent = (temporary != nullptr && temporary[0] == '/') ? temporary : "/tmp";
    std::string pattern = parent + "/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    folder = pattern;
    return true;
}

void removeTemporaryFolder(const std::string &folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
