/*
 * Gives each test a throwaway folder tree that stands in for a Windows machine, and runs the built
 * tool there as a child process. makeStation creates the tree in the system temp folder, with work
 * and drives/c. host maps drive paths into drives and other paths into work. The master-store
 * setters model the registry key as folders, with its value stored as a file. run forks, aims the
 * child's current folder, standard streams and environment at the station, and then reads back the
 * outputs and the log.txt the tool left in work; removeStation deletes the whole tree.
 */
#include "station.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace
{

// The registry key is laid out as folders below the station root, and each of its values is a file
// in the deepest folder.
const char *const masterStoreKeyFolder =
    "registry/HKEY_LOCAL_MACHINE/SOFTWARE/IVI/ConfigurationServer";

std::vector<std::string> runEnvironment(const Station &station, const FaultSettings &faults)
{
    std::vector<std::string> environment;
    // Inherited variables with the IVI_, IVICONFIG_ or LD_LIBRARY_PATH= prefixes are dropped, so
    // the run sees only the roots and settings added below.
    for (char **variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        if (text.rfind("IVI_", 0) != 0 && text.rfind("IVICONFIG_", 0) != 0 &&
            text.rfind("LD_LIBRARY_PATH=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("IVI_REGISTRY_ROOT=" + (station.root / "registry").string());
    environment.push_back("IVI_DRIVE_ROOT=" + (station.root / "drives").string());
    // The library search path is set only when fault settings are given, which is what makes such
    // a run load the library from KESTRUM_FAULT_LIBRARY_DIR.
    if (!faults.empty())
        environment.push_back(std::string("LD_LIBRARY_PATH=") + KESTRUM_FAULT_LIBRARY_DIR);
    for (const auto &[name, value] : faults)
        environment.push_back(name + "=" + value);
    return environment;
}

// The pointers point into the strings themselves, so texts must outlive the result and must not be
// resized. The trailing null ends the list as execve requires.
std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void redirect(int fd, const fs::path &file, int flags)
{
    int opened = open(file.c_str(), flags, 0644);
    // Runs only in the forked child, so a failure ends the child with status 127 instead of going
    // back into the test. The original descriptor is closed once it has been duplicated.
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(127);
    close(opened);
}

} // namespace

fs::path Station::host(const std::string &windowsPath) const
{
    std::string path = windowsPath;
    for (char &c : path)
        if (c == '\\')
            c = '/';
    // Example: "C:\\IVI\\store.xml" becomes "C:/IVI/store.xml" and lands at
    // root/drives/c/IVI/store.xml. "c:x" skips only the two drive characters and gives drives/c/x.
    // "a\\b" has no drive and gives work/a/b.
    if (path.size() >= 2 && path[1] == ':')
        return root / "drives" / std::string(1, static_cast<char>(std::tolower(path[0]))) /
               path.substr(path.size() > 2 && path[2] == '/' ? 3 : 2);
    return work / path;
}

void Station::setMasterStoreValue(const std::string &value) const
{
    fs::create_directories(root / masterStoreKeyFolder);
    writeFile(root / masterStoreKeyFolder / "MasterStore", value);
}

void Station::setMasterStoreKeyWithoutValue() const
{
    fs::create_directories(root / masterStoreKeyFolder);
    fs::remove(root / masterStoreKeyFolder / "MasterStore");
}

void Station::removeMasterStoreKey() const
{
    // This removes the whole registry tree, not just the key's folder.
    fs::remove_all(root / "registry");
}

RunResult Station::run(const std::vector<std::string> &arguments, const FaultSettings &faults) const
{
    std::vector<std::string> argumentTexts = {KESTRUM_EXECUTABLE};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // Everything the child needs is built before the fork, so the child itself only changes
    // folder, redirects and executes.
    std::vector<std::string> environment = runEnvironment(*this, faults);
    std::vector<char *> argv = pointersTo(argumentTexts);
    std::vector<char *> envp = pointersTo(environment);
    fs::path out = root / "stdout.txt";
    fs::path err = root / "stderr.txt";
    pid_t child = fork();
    if (child == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(127);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
        redirect(STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(STDERR_FILENO, err, O_WRONLY | O_CREAT | O_TRUNC);
        // If execve returns, the program could not be started, and the child exits with 127.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    EXPECT_TRUE(WIFEXITED(status)) << "the tool did not exit normally (status " << status << ")";
    // A run that ended by a signal is recorded as -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(out);
    result.err = readFile(err);
    // The log is looked for in the work folder, which is the run's current folder.
    result.logExists = fs::is_regular_file(work / "log.txt");
    result.log = readFile(work / "log.txt");
    return result;
}

Station makeStation()
{
    std::string pattern = (fs::temp_directory_path() / "kestrum-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern in place, so pattern afterwards names the folder that
    // was created.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "cannot make a temporary folder";
    Station station{pattern, fs::path(pattern) / "work"};
    fs::create_directories(station.work);
    // drives/c exists from the start, so host paths on drive C have a parent folder.
    fs::create_directories(station.root / "drives" / "c");
    return station;
}

void removeStation(const Station &station)
{
    // With an error code, a failed removal neither throws nor stops the test.
    std::error_code ignored;
    fs::remove_all(station.root, ignored);
}

std::string readFile(const fs::path &file)
{
    // A file that cannot be opened leaves the buffer empty, so the result is an empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path &file, const std::string &bytes)
{
    // Parent folders are created first, and an existing file is overwritten from the start.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
