#include "station_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace
{

std::vector<char *> pointersTo(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void redirect(int fd, const char *file, int flags)
{
    int opened = open(file, flags, 0644);
    if (opened < 0 || dup2(opened, fd) < 0)
        _exit(127);
    close(opened);
}

void becomeUser(const UserIdentity &identity, const std::vector<gid_t> &groups)
{
    if (setgroups(groups.size(), groups.data()) != 0 || setgid(identity.group) != 0 ||
        setuid(identity.user) != 0)
        _exit(127);
}

// In the child: makes a session of its own whose terminal is standard input, and goes on as a
// job in the background of it, in a process group of its own, while this process stays the
// terminal's foreground and ends as the job ends.
void becomeBackgroundJobOfTerminal()
{
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0 || setsid() < 0)
        _exit(127);
    const char *name = ptsname(terminal);
    int input = name == nullptr ? -1 : open(name, O_RDWR);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0)
        _exit(127);
    pid_t job = fork();
    if (job < 0)
        _exit(127);
    if (job == 0) {
        setpgid(0, 0);
        return;
    }
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) < 0)
        if (errno != EINTR)
            _exit(127);
    if (WIFSTOPPED(status)) {
        kill(job, SIGKILL);
        _exit(stoppedAtTerminalExitStatus);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The terminal of a program that is typed at: its side of the pseudo-terminal, and ours.
struct TypedTerminal {
    int ours = -1;
    std::string theirs;
};

// The terminals of the programs started and not yet finished, by process id.
std::map<pid_t, int> terminalsInUse;

TypedTerminal openTypedTerminal()
{
    TypedTerminal terminal;
    terminal.ours = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char *name = nullptr;
    if (terminal.ours < 0 || grantpt(terminal.ours) != 0 || unlockpt(terminal.ours) != 0 ||
        (name = ptsname(terminal.ours)) == nullptr) {
        ADD_FAILURE() << "cannot make a terminal";
        return terminal;
    }
    terminal.theirs = name;
    return terminal;
}

// In the child: a session of its own whose controlling terminal is standard input, in its
// foreground.
void becomeForegroundOfTerminal(const std::string &terminal)
{
    if (setsid() < 0)
        _exit(127);
    int input = open(terminal.c_str(), O_RDWR);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0)
        _exit(127);
    if (input != STDIN_FILENO)
        close(input);
}

// In the child: everything it needs was made before the fork.
[[noreturn]] void becomeProgram(const ProgramRun &run, const std::vector<gid_t> &groups,
                                const std::string &typedTerminal, char *const *argv,
                                char *const *envp)
{
    if (run.inBackgroundOfTerminal) {
        becomeBackgroundJobOfTerminal();
    } else if (run.typedAtTerminal) {
        becomeForegroundOfTerminal(typedTerminal);
    } else {
        // A group of its own, so that a program that hangs goes together with its children.
        setpgid(0, 0);
        redirect(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    if (run.outputDescriptor >= 0) {
        if (dup2(run.outputDescriptor, STDOUT_FILENO) < 0 ||
            dup2(run.outputDescriptor, STDERR_FILENO) < 0)
            _exit(127);
    } else {
        redirect(STDOUT_FILENO, run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
        redirect(STDERR_FILENO, run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    }
    if (run.runAs)
        becomeUser(*run.runAs, groups);
    if (chdir(run.folder.c_str()) != 0)
        _exit(127);
    execvpe(argv[0], argv, envp);
    _exit(127);
}

// Waits for the child; false when it was still running at the deadline and had to be ended.
bool waitWithin(pid_t child, int &status)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(runTimeLimitSeconds());
    for (;;) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            return true;
        if (ended < 0)
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int runTimeLimitSeconds()
{
    static const int limit = [] {
        const char *given = std::getenv("KESTRUM_TEST_RUN_TIME_LIMIT");
        int seconds = given != nullptr ? std::atoi(given) : 0;
        return seconds > 0 ? seconds : 120;
    }();
    return limit;
}

int startProgram(const ProgramRun &run)
{
    std::vector<std::string> arguments = run.arguments;
    std::vector<std::string> environment = run.environment;
    std::vector<char *> argv = pointersTo(arguments);
    std::vector<char *> envp = pointersTo(environment);
    std::vector<gid_t> groups;
    if (run.runAs)
        groups.assign(run.runAs->groups.begin(), run.runAs->groups.end());
    TypedTerminal terminal;
    if (run.typedAtTerminal)
        terminal = openTypedTerminal();
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot start " << run.arguments.front();
        return -1;
    }
    if (child == 0)
        becomeProgram(run, groups, terminal.theirs, argv.data(), envp.data());
    if (terminal.ours >= 0) {
        // Kept open until the program ends: a terminal whose other side closes hangs up.
        if (write(terminal.ours, run.typedAtTerminal->data(), run.typedAtTerminal->size()) < 0)
            ADD_FAILURE() << "cannot type at the terminal";
        terminalsInUse[child] = terminal.ours;
    }
    return child;
}

int finishProgram(int processId, const std::string &name)
{
    if (processId < 0)
        return -1;
    int status = 0;
    bool ended = waitWithin(processId, status);
    if (auto terminal = terminalsInUse.find(processId); terminal != terminalsInUse.end()) {
        close(terminal->second);
        terminalsInUse.erase(terminal);
    }
    if (!ended) {
        ADD_FAILURE() << name << " did not end within " << runTimeLimitSeconds() << " s";
        return -1;
    }
    EXPECT_TRUE(WIFEXITED(status)) << name << " did not exit normally (status " << status << ")";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runProgram(const ProgramRun &run)
{
    return finishProgram(startProgram(run), run.arguments.front());
}

void killProgram(int processId)
{
    if (processId < 0)
        return;
    kill(-processId, SIGKILL);
    int status = 0;
    waitpid(processId, &status, 0);
}

std::vector<std::string> inheritedEnvironment(const std::vector<std::string> &leftOut)
{
    std::vector<std::string> environment;
    for (char **variable = environ; *variable != nullptr; ++variable) {
        std::string text = *variable;
        bool keep = true;
        for (const std::string &prefix : leftOut)
            keep = keep && text.rfind(prefix, 0) != 0;
        if (keep)
            environment.push_back(text);
    }
    return environment;
}
