// What the host tests share: a folder of the test's own in the temporary folder, removed with
// all it holds, and an environment variable set for a while.
#ifndef KESTRUM_HOST_TEST_SCRATCH_FOLDER_H
#define KESTRUM_HOST_TEST_SCRATCH_FOLDER_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ScratchFolder {
    std::filesystem::path path;

    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string operator/(const std::string &name) const
    {
        return (path / name).string();
    }
};

void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

// The names in the folder, sorted.
std::vector<std::string> namesIn(const std::string &folder);

// Sets the variable (or unsets it, given nullopt) until the end of the scope.
class ScopedVariable
{
  public:
    ScopedVariable(const char *name, std::optional<std::string> value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

  private:
    std::string name;
    std::optional<std::string> saved;
};

#endif
