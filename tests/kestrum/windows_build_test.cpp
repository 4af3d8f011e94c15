// The Windows builds as a station receives them: what kestrum.exe and IviConfigServerCAPI.dll
// import and export, the manifest and the version resource inside the executable, and the exit
// code that Windows sees. The checks of the x64 build belong to its Wine run; those of the x86
// build, which need no Wine, run where KESTRUM_TEST_X86_BUILD names its folder (scripts/test.sh).
// Elsewhere they are skipped.
#include "binutils_reader.h"
#include "delay_import_reader.h"
#include "kestrum_version.h"
#include "station_process.h"
#include "station_targets.h"
#include "tool_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace
{

using Imports = std::map<std::string, std::set<std::string>>;

// DLLs that every Windows machine has.
const std::set<std::string> systemDlls = {"advapi32.dll", "kernel32.dll", "msvcrt.dll",
                                          "shlwapi.dll"};
const char *const libraryDll = "iviconfigservercapi.dll";

// The configuration server operations that every station's library has, and the only ones the
// tool may import: a library that lacks an imported one would fail the run at its first call.
// The tool binds them at their first call (delay-loaded), so that it starts without the library.
// IviConfig_SetDataComponentPropertyViReal64 is not among them; the tool looks it up at run time.
const std::set<std::string> importedOperations = {
    // configurations
    "IviConfig_Initialize", "IviConfig_Deserialize", "IviConfig_Serialize", "IviConfig_Close",
    // collections
    "IviConfig_GetConfigStoreSoftwareModuleCollection",
    "IviConfig_GetConfigStorePublishedAPICollection",
    "IviConfig_GetSoftwareModulePublishedAPICollection",
    "IviConfig_GetConfigComponentDataComponentCollection",
    "IviConfig_GetStructureDataComponentCollection",
    // items
    "IviConfig_GetSoftwareModuleCount", "IviConfig_GetPublishedAPICount",
    "IviConfig_GetDataComponentCount", "IviConfig_GetSoftwareModuleItemByIndex",
    "IviConfig_GetPublishedAPIItemByIndex", "IviConfig_GetDataComponentItemByIndex",
    "IviConfig_GetSoftwareModuleItemByName", "IviConfig_GetDataComponentItemByName",
    // properties
    "IviConfig_GetPublishedAPIPropertyViString", "IviConfig_GetPublishedAPIPropertyViInt32",
    "IviConfig_SetPublishedAPIPropertyViInt32", "IviConfig_GetSoftwareModulePropertyViString",
    "IviConfig_SetSoftwareModulePropertyViString", "IviConfig_GetDataComponentPropertyViString",
    "IviConfig_GetDataComponentPropertyViInt32", "IviConfig_GetDataComponentPropertyViBoolean",
    "IviConfig_GetDataComponentPropertyViReal64", "IviConfig_SetDataComponentPropertyViString",
    "IviConfig_SetDataComponentPropertyViInt32", "IviConfig_SetDataComponentPropertyViBoolean",
    // creation and removal
    "IviConfig_CreatePublishedAPI", "IviConfig_CreateSoftwareModule",
    "IviConfig_CreateDataComponent", "IviConfig_CreateStructure", "IviConfig_DestroyPublishedAPI",
    "IviConfig_DestroySoftwareModule", "IviConfig_DestroyDataComponent",
    // references, errors and handles
    "IviConfig_AddPublishedAPIReference", "IviConfig_GetError", "IviConfig_DisposeHandle"};

// What the project's library exports: the same names, and the real-value setter.
std::set<std::string> exportedOperations()
{
    std::set<std::string> names = importedOperations;
    names.insert("IviConfig_SetDataComponentPropertyViReal64");
    return names;
}

std::set<std::string> dllNames(const Imports &imports)
{
    std::set<std::string> names;
    for (const auto &[name, functions] : imports)
        names.insert(name);
    return names;
}

std::string withCrLf(const std::string &text)
{
    std::string converted;
    for (char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

// The registry's functions, and those that give a backup the master's access control list.
const std::set<std::string> advapi32Imports = {"GetNamedSecurityInfoA", "RegCloseKey",
                                               "RegOpenKeyExA", "RegQueryValueExW",
                                               "SetNamedSecurityInfoA"};

// The path as Windows programs under Wine see it, on the drive that maps the root folder.
std::string windowsPathOf(const fs::path &file)
{
    std::string path = "Z:" + fs::absolute(file).string();
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

class WindowsBuildTest : public ::testing::Test
{
  protected:
    fs::path executable;
    fs::path library;

    void SetUp() override
    {
        if (stationTarget() != StationTarget::wine)
            GTEST_SKIP() << "a check of the Windows build, made in the Wine run";
        const char *path = std::getenv("KESTRUM_TEST_EXECUTABLE");
        ASSERT_NE(path, nullptr);
        ASSERT_NE(std::getenv("WINEPREFIX"), nullptr);
        executable = path;
        library = executable.parent_path() / "IviConfigServerCAPI.dll";
    }
};

TEST_F(WindowsBuildTest, TheToolImportsTheLibraryAndTheWindowsFunctionsByName)
{
    Imports imports;
    ASSERT_TRUE(readImports(executable, imports));
    EXPECT_EQ(dllNames(imports), systemDlls);
    Imports delayed;
    ASSERT_TRUE(readDelayImports(executable, delayed));
    EXPECT_EQ(delayed, (Imports{{libraryDll, importedOperations}}));
    EXPECT_TRUE(imports["kernel32.dll"].contains("LoadLibraryA"));
    EXPECT_EQ(imports["advapi32.dll"], advapi32Imports);
    EXPECT_TRUE(imports["kernel32.dll"].contains("WideCharToMultiByte"));
    EXPECT_EQ(imports["shlwapi.dll"],
              (std::set<std::string>{"PathFileExistsA", "PathRemoveFileSpecA"}));
    EXPECT_TRUE(imports["kernel32.dll"].contains("CreateDirectoryA"));
    EXPECT_TRUE(imports["kernel32.dll"].contains("CopyFileA"));
    EXPECT_TRUE(imports["msvcrt.dll"].contains("system"));
    EXPECT_TRUE(imports["kernel32.dll"].contains("GetModuleHandleA"));
    EXPECT_TRUE(imports["kernel32.dll"].contains("GetProcAddress"));
}

// kestrum-store.exe loads the library at run time, so that it starts on any library: it imports
// nothing of it, and no DLL but those of Windows.
TEST_F(WindowsBuildTest, KestrumStoreImportsNoConfigurationServerLibrary)
{
    Imports imports;
    ASSERT_TRUE(readImports(executable.parent_path() / "kestrum-store.exe", imports));
    std::set<std::string> allowed = systemDlls;
    allowed.insert("version.dll");
    for (const std::string &name : dllNames(imports))
        EXPECT_TRUE(allowed.contains(name)) << "kestrum-store.exe imports " << name;
    EXPECT_TRUE(imports["kernel32.dll"].contains("LoadLibraryA"));
    std::string manifest;
    ASSERT_TRUE(readManifestResource(executable.parent_path() / "kestrum-store.exe", manifest));
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos);
}

TEST_F(WindowsBuildTest, TheLibraryExportsThePlainNamesOfItsEntryPoints)
{
    std::set<std::string> exports;
    ASSERT_TRUE(readExports(library, exports));
    EXPECT_EQ(exports, exportedOperations());
}

TEST_F(WindowsBuildTest, TheLibraryNeedsNoDllBeyondThoseOfWindows)
{
    Imports imports;
    ASSERT_TRUE(readImports(library, imports));
    for (const std::string &name : dllNames(imports))
        EXPECT_TRUE(systemDlls.contains(name)) << "the library needs " << name;
}

TEST_F(WindowsBuildTest, TheManifestAsksToRunAsTheInvokerWithoutUiAccess)
{
    std::string manifest;
    ASSERT_TRUE(readManifestResource(executable, manifest));
    EXPECT_EQ(manifest, readFile(KESTRUM_MANIFEST_FILE));
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
              std::string::npos);
    EXPECT_NE(manifest.find(" processorArchitecture=\"amd64\""), std::string::npos);
    EXPECT_EQ(readFileFormat(executable), "pei-x86-64");
}

// The version resource as windres writes it; FILEOS is VOS_NT_WINDOWS32, FILETYPE VFT_APP.
const char *const versionResource = R"(1 VERSIONINFO
 FILEVERSION {numbers}
 PRODUCTVERSION {numbers}
 FILEFLAGSMASK 0x3f
 FILEOS 0x40004
 FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "Installs and removes IVI software modules in the IVI Configuration Store"
      VALUE "FileVersion", "{version}"
      VALUE "InternalName", "kestrum"
      VALUE "LegalCopyright", "Copyright (c) 2026 the kestrum authors. MIT licence."
      VALUE "OriginalFilename", "kestrum.exe"
      VALUE "ProductName", "kestrum"
      VALUE "ProductVersion", "{version}"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)";

// The text with {version} replaced by the project's version ("1.1.0"), and {numbers} by the
// same as the four numbers of a version resource ("1, 1, 0, 0").
std::string withProjectVersion(std::string text)
{
    const std::string version = KESTRUM_VERSION;
    std::string numbers;
    for (char c : version + ".0")
        numbers += c == '.' ? std::string(", ") : std::string(1, c);
    for (const auto &[placeholder, value] :
         {std::pair<std::string, std::string>{"{version}", version}, {"{numbers}", numbers}})
        for (std::size_t at; (at = text.find(placeholder)) != std::string::npos;)
            text.replace(at, placeholder.size(), value);
    return text;
}

TEST_F(WindowsBuildTest, TheVersionResourceNamesTheToolAndTheProjectsVersion)
{
    std::string statement;
    ASSERT_TRUE(readVersionResource(executable, statement));
    EXPECT_EQ(statement, withProjectVersion(versionResource));
}

TEST_F(WindowsBuildTest, WindowsSeesTheExitCodeMinusOne)
{
    Station station = makeStation();
    writeFile(station.work / "run-kestrum.bat",
              "@\"" + windowsPathOf(executable) + "\"\r\n@echo exit code %ERRORLEVEL%\r\n");
    ProgramRun program;
    program.arguments = wine_station::windowsCommand({"cmd", "/c", "run-kestrum.bat"});
    program.environment = wine_station::wineEnvironment({});
    program.folder = station.work;
    program.out = station.root / "stdout.txt";
    program.err = station.root / "stderr.txt";
    runProgram(program);
    std::string out = readFile(program.out);
    removeStation(station);
    EXPECT_EQ(out, withCrLf(bannerText() + usageText() + "exit code -1\n"));
}

// kestrum.exe copied into a folder of its own, where Windows finds no configuration server
// library (nor on the PATH): it starts, answers --help and --version, and a run ends before it
// touches anything with one line that names the file and where Windows looked, and -1. A file
// of that name that is no library is said so.
struct RunWithoutLibrary {
    const char *what;
    std::vector<std::string> arguments;
    std::string besideTheTool; // the content of a file IviConfigServerCAPI.dll beside it, if any
    int exitStatus;
    bool banner;
    std::string out; // after the banner, when there is one
    std::string err;
};

const char *const lookedIn = ": Windows looked in the folder of kestrum.exe ({folder}), the system "
                             "folders, the current folder and the folders on the PATH; nothing "
                             "was changed.\n";

std::vector<RunWithoutLibrary> runsWithoutLibrary()
{
    return {
        {"--help", {"--help"}, "", 0, true, usageText(), ""},
        {"--version", {"--version"}, "", 0, false, "kestrum " KESTRUM_VERSION "\n", ""},
        {"a removal",
         {"remove", "acme34"},
         "",
         255,
         true,
         "",
         std::string("Error! IviConfigServerCAPI.dll was not found") + lookedIn},
        {"an import",
         {"C:\\drivers\\acme34.xml"},
         "",
         255,
         true,
         "",
         std::string("Error! IviConfigServerCAPI.dll was not found") + lookedIn},
        {"a removal beside a file that is no library",
         {"remove", "acme34"},
         "not a library",
         255,
         true,
         "",
         std::string("Error! IviConfigServerCAPI.dll cannot be loaded (it is no 64-bit library)") +
             lookedIn},
    };
}

TEST_F(WindowsBuildTest, WithoutTheLibraryTheToolStartsAndARunEndsWithOneLine)
{
    for (const RunWithoutLibrary &run : runsWithoutLibrary()) {
        SCOPED_TRACE(run.what);
        Station station = makeStation();
        fs::path alone = station.root / "alone";
        fs::create_directories(alone);
        fs::copy_file(executable, alone / "kestrum.exe");
        if (!run.besideTheTool.empty())
            writeFile(alone / "IviConfigServerCAPI.dll", run.besideTheTool);
        // A master store in the registry, which the run must leave as it is, without a backup.
        const std::string master = "<IviConfigStore/>\n";
        fs::create_directories(station.host(masterStorePath).parent_path());
        writeFile(station.host(masterStorePath), master);
        station.setMasterStoreValue(masterStorePath);
        ProgramRun program;
        program.arguments = wine_station::windowsCommand({(alone / "kestrum.exe").string()});
        program.arguments.insert(program.arguments.end(), run.arguments.begin(),
                                 run.arguments.end());
        for (const std::string &setting : wine_station::wineEnvironment({}))
            if (setting.rfind("WINEPATH=", 0) != 0)
                program.environment.push_back(setting);
        program.folder = station.work;
        program.out = station.root / "stdout.txt";
        program.err = station.root / "stderr.txt";
        EXPECT_EQ(runProgram(program), run.exitStatus);
        std::string err = run.err;
        std::size_t folder = err.find("{folder}");
        if (folder != std::string::npos)
            err.replace(folder, 8, windowsPathOf(alone));
        EXPECT_EQ(readFile(program.out), withCrLf((run.banner ? bannerText() : "") + run.out));
        EXPECT_EQ(readFile(program.err), withCrLf(err));
        EXPECT_FALSE(fs::exists(station.work / "log.txt"));
        EXPECT_EQ(readFile(station.host(masterStorePath)), master);
        EXPECT_FALSE(fs::exists(station.host(backupFolderPath)));
        removeStation(station);
    }
}

// The x86 build: a 32-bit program that imports the plain names of the library's entry points,
// as a 32-bit station's library exports them, beside x86 libraries that export those names.
class X86BuildTest : public ::testing::Test
{
  protected:
    fs::path build;

    void SetUp() override
    {
        const char *folder = std::getenv("KESTRUM_TEST_X86_BUILD");
        if (folder == nullptr || folder[0] == '\0')
            GTEST_SKIP() << "a check of the x86 build, made where KESTRUM_TEST_X86_BUILD names it";
        build = folder;
    }
};

TEST_F(X86BuildTest, TheToolsImportThePlainNamesOfTheEntryPoints)
{
    for (const char *tool :
         {"kestrum.exe", "fault-injection/kestrum.exe", "without-real-setter/kestrum.exe"}) {
        SCOPED_TRACE(tool);
        fs::path executable = build / tool;
        EXPECT_EQ(readFileFormat(executable), "pei-i386");
        Imports imports;
        ASSERT_TRUE(readImports(executable, imports));
        // An ordinary import of the plain names: the toolchain's delay-import thunks for them
        // do not work on x86.
        std::set<std::string> dlls = systemDlls;
        dlls.insert(libraryDll);
        EXPECT_EQ(dllNames(imports), dlls);
        EXPECT_EQ(imports[libraryDll], importedOperations);
        EXPECT_EQ(imports["advapi32.dll"], advapi32Imports);
    }
}

TEST_F(X86BuildTest, TheLibrariesExportThePlainNamesOfTheirEntryPoints)
{
    std::set<std::string> withoutRealSetter = exportedOperations();
    withoutRealSetter.erase("IviConfig_SetDataComponentPropertyViReal64");
    const std::pair<const char *, std::set<std::string>> libraries[] = {
        {"IviConfigServerCAPI.dll", exportedOperations()},
        {"fault-injection/IviConfigServerCAPI.dll", exportedOperations()},
        {"without-real-setter/IviConfigServerCAPI.dll", withoutRealSetter},
    };
    for (const auto &[file, expected] : libraries) {
        SCOPED_TRACE(file);
        EXPECT_EQ(readFileFormat(build / file), "pei-i386");
        std::set<std::string> exports;
        ASSERT_TRUE(readExports(build / file, exports));
        EXPECT_EQ(exports, expected);
        Imports imports;
        ASSERT_TRUE(readImports(build / file, imports));
        for (const std::string &name : dllNames(imports))
            EXPECT_TRUE(systemDlls.contains(name)) << "the library needs " << name;
    }
}

TEST_F(X86BuildTest, TheManifestNamesTheX86Processor)
{
    std::string manifest;
    ASSERT_TRUE(readManifestResource(build / "kestrum.exe", manifest));
    std::string expected = readFile(KESTRUM_MANIFEST_FILE);
    const std::string amd64 = "processorArchitecture=\"amd64\"";
    ASSERT_NE(expected.find(amd64), std::string::npos);
    expected.replace(expected.find(amd64), amd64.size(), "processorArchitecture=\"x86\"");
    EXPECT_EQ(manifest, expected);
}

} // namespace
