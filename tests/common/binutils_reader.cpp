#include "binutils_reader.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// The standard output of a command run by the shell; false when it does not exit with 0.
bool commandOutput(const std::string &command, std::string &output)
{
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return false;
    output.clear();
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    return ::pclose(pipe) == 0;
}

std::string quoted(const fs::path &file)
{
    std::string text = "'";
    return text.append(file.string()).append("'");
}

std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What objdump shows of the file with the option given (-p, -f).
bool objdumpOutput(const char *option, const fs::path &file, std::string &output)
{
    std::string command = "x86_64-w64-mingw32-objdump ";
    return commandOutput(command.append(option).append(" ").append(quoted(file)), output);
}

// The resources of the file as a resource script.
bool decompiledResources(const fs::path &file, std::string &script)
{
    return commandOutput("x86_64-w64-mingw32-windres -O rc -i " + quoted(file), script);
}

// The text of one line of a string block, "  \"...\"": doubled quotes and backslash escapes
// undone. False for a line of another form.
bool unquoteLine(const std::string &line, std::string &text)
{
    std::size_t open = line.find_first_not_of(' ');
    if (open == std::string::npos || line[open] != '"' || line.back() != '"' ||
        open + 1 == line.size())
        return false;
    static const std::map<char, char> escapes = {
        {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'\\', '\\'}};
    for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
        if (line[i] == '"' && line[i + 1] == '"') {
            text += '"';
            ++i;
        } else if (line[i] == '\\' && escapes.contains(line[i + 1])) {
            text += escapes.at(line[++i]);
        } else if (line[i] == '"' || line[i] == '\\') {
            return false;
        } else {
            text += line[i];
        }
    }
    return true;
}

// The private headers of the file as `objdump -p` lists them, to read line by line.
bool privateHeaders(const fs::path &file, std::istringstream &lines)
{
    std::string output;
    if (!objdumpOutput("-p", file, output))
        return false;
    lines.str(output);
    return true;
}

} // namespace

// objdump -p lists each DLL as "\tDLL Name: NAME", a heading line, then one line per function,
// "\t<address>\t<hint>  <name>", up to an empty line.
bool readImports(const fs::path &file, std::map<std::string, std::set<std::string>> &functionsByDll)
{
    std::istringstream lines;
    if (!privateHeaders(file, lines))
        return false;
    functionsByDll.clear();
    std::string line;
    std::set<std::string> *functions = nullptr;
    const std::string dllHeading = "\tDLL Name: ";
    while (std::getline(lines, line)) {
        if (line.rfind(dllHeading, 0) == 0) {
            functions = &functionsByDll[lowerCase(line.substr(dllHeading.size()))];
            std::getline(lines, line); // the column heading
        } else if (line.empty()) {
            functions = nullptr;
        } else if (functions != nullptr) {
            std::istringstream fields(line);
            std::string address, hint, name;
            fields >> address >> hint >> name;
            functions->insert(name);
        }
    }
    return !functionsByDll.empty();
}

// objdump -p lists the exported names after "[Ordinal/Name Pointer] Table", one a line,
// "\t[   N] <name>", up to an empty line.
bool readExports(const fs::path &file, std::set<std::string> &names)
{
    std::istringstream lines;
    if (!privateHeaders(file, lines))
        return false;
    names.clear();
    std::string line;
    while (std::getline(lines, line) && line != "[Ordinal/Name Pointer] Table")
        ;
    while (std::getline(lines, line) && !line.empty()) {
        std::size_t close = line.find("] ");
        if (close != std::string::npos)
            names.insert(line.substr(close + 2));
    }
    return !names.empty();
}

// objdump -f shows "<file>:     file format <format>" on its second line.
std::string readFileFormat(const fs::path &file)
{
    std::string output;
    if (!objdumpOutput("-f", file, output))
        return "";
    const std::string heading = "file format ";
    std::size_t at = output.find(heading);
    if (at == std::string::npos)
        return "";
    std::size_t end = output.find('\n', at);
    return output.substr(at + heading.size(), end - at - heading.size());
}

bool readManifestResource(const fs::path &file, std::string &manifest)
{
    std::string script;
    if (!decompiledResources(file, script))
        return false;
    const std::string heading = "\n1 24 /* RT_MANIFEST */\nBEGIN\n";
    std::size_t start = script.find(heading);
    if (start == std::string::npos)
        return false;
    std::istringstream lines(script.substr(start + heading.size()));
    std::string line;
    manifest.clear();
    while (std::getline(lines, line) && line != "END")
        if (!unquoteLine(line, manifest))
            return false;
    return line == "END";
}

bool readVersionResource(const fs::path &file, std::string &statement)
{
    std::string script;
    if (!decompiledResources(file, script))
        return false;
    std::size_t start = script.find("1 VERSIONINFO\n");
    std::size_t end = script.find("\nEND\n", start);
    if (start == std::string::npos || end == std::string::npos)
        return false;
    statement = script.substr(start, end + 5 - start);
    return true;
}
