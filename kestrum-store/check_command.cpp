// kestrum-store check: a self-check of the configuration server library in use, on throwaway
// files only. It reports which file was loaded and, for each entry point, whether the library
// exports it under its plain name, only decorated, or not at all; on Windows the code pages and
// the registry value as each registry view holds it; in the 32-bit build whether the library
// calls as __stdcall does; then each step with its status, and a verdict.
#include "check_steps.h"
#include "command_line.h"
#include "host_files.h"
#include "json_output.h"
#include "master_side_files.h"
#include "station_facts.h"
#include "subcommands.h"
#include "text_wrap.h"
#include "throwaway_folder.h"
#include "tool_output.h"
#include "value_text.h"

#include "station/master_store_search.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Gathers everything the check found: checkLibrary and runCheck fill it, then it is printed.
// `binding` is held by reference, so the binding must outlive the report. The verdict passes only
// when both `problems` and `stationProblems` are empty; if either is not, runCheck fails.
struct CheckReport {
    const LibraryBinding &binding;
    StationFacts station;
    std::vector<CheckStep> steps;
    std::vector<std::string> problems; // empty: the library behaves as kestrum relies on
    // What kept the check from being done in full, none of it the library's fault.
    std::vector<std::string> stationProblems;
    // What runs cut short left beside the master store: no fault of the library's either.
    std::vector<std::string> leftBehind;
};

// This single name is the only optional entry point. reportJson marks it as optional, and
// exportText adds the note to its "missing".
bool isOptional(const EntryPointExport &entry)
{
    return entry.name == "IviConfig_SetDataComponentPropertyViReal64";
}

// A decorated-only export shows the name it is actually exported under. A missing entry point
// shows as "missing", with the optional note added only for the one optional entry point.
std::string exportText(const EntryPointExport &entry)
{
    switch (entry.kind) {
    case ExportKind::plainName:
        return "plain name";
    case ExportKind::decoratedOnly:
        return "only as " + entry.exportedAs;
    case ExportKind::missing:
        break;
    }
    if (!isOptional(entry))
        return "missing";
    std::string text = "missing (";
    return text.append(optionalEntryPointNote).append(")");
}

// Each entry point exported only under a decorated name is a problem of its own. All entries of
// kind missing are joined into one problem, such as "it lacks A, B".
void collectEntryPointProblems(CheckReport &report)
{
    std::string missing;
    for (const EntryPointExport &entry : report.binding.exports) {
        if (entry.kind == ExportKind::decoratedOnly)
            report.problems.push_back("it exports " + entry.name + " only as " + entry.exportedAs +
                                      ", which kestrum cannot import");
        if (entry.kind == ExportKind::missing)
            missing.append(missing.empty() ? "" : ", ").append(entry.name);
    }
    if (!missing.empty())
        report.problems.push_back("it lacks " + missing);
}

// The problems the steps found; a step that failed only for want of an entry point is already
// named by the entry points.
void collectStepProblems(CheckReport &report)
{
    for (const CheckStep &step : report.steps) {
        if (step.status != StepStatus::failed || step.lacksOptionalEntryPoint)
            continue;
        // A step marked as the station's fault contributes its own detail, because that text says
        // what about the station failed. A failure of the library's is named by its step instead.
        if (step.stationFault)
            report.stationProblems.push_back(step.detail);
        else
            report.problems.push_back("the step '" + step.what + "' failed");
    }
}

// The steps run inside a throwaway folder that is removed once they finish. If the folder cannot
// be made, a single failed step marked as the station's fault is recorded, so the verdict says the
// check was not done in full rather than blaming the library.
void runSteps(CheckReport &report)
{
    TemporaryFolder folder;
    std::string error;
    if (!makeThrowawayFolder(folder, error)) {
        CheckStep failed{"make a throwaway folder", StepStatus::failed, error};
        failed.stationFault = true;
        report.steps.push_back(failed);
        return;
    }
    // runCheckSteps holds `folder` by pointer, so the folder is removed only after it returns.
    report.steps = runCheckSteps(report.binding, folder);
    removeTemporaryFolder(folder);
}

void checkLibrary(CheckReport &report)
{
    const LibraryBinding &binding = report.binding;
    // The station is inspected first, so its facts are reported even when the library fails to
    // load or fails the convention check.
    report.station = inspectStation();
    if (!binding.loaded) {
        std::string problem = "the library ";
        problem.append(configServerLibraryFileName()).append(" cannot be loaded: ");
        report.problems.push_back(problem.append(binding.error));
        return;
    }
    collectEntryPointProblems(report);
    // A library found not to be __stdcall gets no further calls, since the steps would call it
    // through the wrong convention. Entry-point problems are collected before this test, so both
    // kinds appear in the verdict.
    if (binding.convention.convention == CallingConvention::notStdcall) {
        report.problems.push_back(callingConventionProblem(binding));
        return;
    }
    runSteps(report);
    collectStepProblems(report);
}

// Pads on the right, so names and statuses start in the same column.
std::string padded(const std::string &text, size_t width)
{
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// FAILED is written in capitals so that it stands out among "ok" and "skipped".
const char *statusText(StepStatus status)
{
    switch (status) {
    case StepStatus::ok:
        return "ok";
    case StepStatus::failed:
        return "FAILED";
    case StepStatus::skipped:
        break;
    }
    return "skipped";
}

// notApplicable gives an empty text, which reportText takes as the sign to leave out the
// calling-convention line.
std::string conventionText(const ConventionCheck &check)
{
    switch (check.convention) {
    case CallingConvention::stdcall:
        return "IviConfig_GetError leaves the stack as __stdcall does";
    case CallingConvention::notStdcall:
        return std::string("IviConfig_GetError left ").append(std::to_string(check.stackChange)) +
               " bytes on the stack: not __stdcall";
    case CallingConvention::notChecked:
        return "not checked: the library has no IviConfig_GetError";
    case CallingConvention::notApplicable:
        break;
    }
    return "";
}

// Only a Windows station has code pages and registry views to show. A code page numbered 0 is
// shown as "none". A registry view without the value shows its status in eight hex digits, such as
// 0x00000002.
void appendStationText(std::string &text, const StationFacts &station)
{
    if (!station.windows)
        return;
    text += "Code pages:";
    for (const CodePage &page : station.codePages) {
        text.append(&page == &station.codePages.front() ? " " : ", ").append(page.label);
        text.append(" ").append(page.number == 0 ? "none" : std::to_string(page.number));
    }
    text.append("\nRegistry value HKEY_LOCAL_MACHINE\\").append(configurationServerKey);
    text.append(" ").append(masterStoreValue).append(":\n");
    for (const RegistryView &view : station.registryViews) {
        text.append("  ").append(view.label).append(": ");
        if (view.found) {
            text.append(visibleText(view.value)).append("\n");
            continue;
        }
        char status[16];
        std::snprintf(status, sizeof status, "0x%08x", view.status);
        text.append("not there (status ").append(status).append(")\n");
    }
}

// Not the library's fault: the station's store or temporary folder.
const char *const notCheckedInFull = "the library could not be checked in full, for a fault of "
                                     "the station's, not the library's: ";

// "a; b."
void appendProblems(std::string &text, const std::vector<std::string> &problems)
{
    // The first problem is recognised by its address, so it gets no "; " in front of it.
    for (const std::string &problem : problems)
        text.append(&problem == &problems.front() ? "" : "; ").append(visibleText(problem));
    text += ".";
}

std::string reportText(const CheckReport &report)
{
    const LibraryBinding &binding = report.binding;
    // The file on a line of its own: a path is not broken, and kept whole it may be long.
    std::string text = "Configuration server library:";
    text.append(binding.loaded ? "\n  " + visibleText(binding.file) : " not loaded").append("\n");
    // The file version is shown only for a loaded library on a Windows station, and reads "none"
    // when the library has no version.
    if (binding.loaded && report.station.windows)
        text.append("  File version: ")
            .append(binding.version.empty() ? "none" : binding.version)
            .append("\n");
    if (binding.loaded) {
        // The name column is two characters wider than the longest name, which leaves at least two
        // spaces before the export text.
        size_t width = 0;
        for (const EntryPointExport &entry : binding.exports)
            width = std::max(width, entry.name.size() + 2);
        text += "Entry points:\n";
        for (const EntryPointExport &entry : binding.exports)
            text.append("  ")
                .append(padded(entry.name, width))
                .append(exportText(entry))
                .append("\n");
    }
    appendStationText(text, report.station);
    std::string convention = conventionText(binding.convention);
    if (!convention.empty())
        text.append("Calling convention: ").append(convention).append("\n");
    if (!report.steps.empty())
        text += "\nSteps:\n";
    for (const CheckStep &step : report.steps) {
        // Statuses are padded to 9 characters, which is wider than the longest status, "skipped".
        text.append("  ").append(padded(statusText(step.status), 9)).append(step.what);
        text.append(step.detail.empty() ? "" : ": ").append(visibleText(step.detail)).append("\n");
    }
    if (!report.leftBehind.empty())
        text.append("\n").append(leftBehindText(report.leftBehind));
    // The verdict passes only when there are no problems of either kind. Otherwise the library's
    // problems come first and the station's follow on the same line, separated by a space.
    text += "\nVerdict: ";
    if (report.problems.empty() && report.stationProblems.empty())
        return text.append("the library behaves as kestrum relies on.\n");
    if (!report.problems.empty())
        appendProblems(text.append("the library does not behave as kestrum relies on: "),
                       report.problems);
    if (!report.problems.empty() && !report.stationProblems.empty())
        text += " ";
    if (!report.stationProblems.empty())
        appendProblems(text.append(notCheckedInFull), report.stationProblems);
    return text.append("\n");
}

Json stationJson(const StationFacts &station)
{
    Json codePages = Json::object();
    for (const CodePage &page : station.codePages)
        codePages[page.key] = page.number;
    Json views = Json::object();
    for (const RegistryView &view : station.registryViews) {
        Json item = {{"found", view.found}};
        if (view.found)
            item["value"] = view.utf8;
        else
            item["status"] = view.status;
        views[view.key] = item;
    }
    return {{"codePages", codePages}, {"masterStoreValue", views}};
}

Json reportJson(const CheckReport &report)
{
    const LibraryBinding &binding = report.binding;
    // This array is indexed by the number of the ExportKind value, so its order must match the
    // enum's order: plainName, decoratedOnly, missing.
    const char *kinds[] = {"plainName", "decoratedOnly", "missing"};
    Json library = {{"loaded", binding.loaded}};
    if (binding.loaded)
        library["path"] = jsonText(binding.file);
    else
        library["error"] = jsonText(binding.error);
    if (binding.loaded && report.station.windows)
        library["fileVersion"] = binding.version;
    Json entryPoints = Json::array();
    for (const EntryPointExport &entry : binding.exports)
        entryPoints.push_back({{"name", entry.name},
                               {"export", kinds[static_cast<int>(entry.kind)]},
                               {"exportedAs", entry.exportedAs},
                               {"optional", isOptional(entry)}});
    Json steps = Json::array();
    for (const CheckStep &step : report.steps)
        steps.push_back({{"step", step.what},
                         {"status", statusText(step.status)},
                         {"detail", jsonText(step.detail)}});
    Json problems = Json::array();
    for (const std::string &problem : report.problems)
        problems.push_back(jsonText(problem));
    Json stationProblems = Json::array();
    for (const std::string &problem : report.stationProblems)
        stationProblems.push_back(jsonText(problem));
    Json document = {{"library", library},
                     {"entryPoints", binding.loaded ? entryPoints : Json::array()}};
    if (report.station.windows)
        document["station"] = stationJson(report.station);
    // The callingConvention object appears whenever a check was attempted, including when the
    // library has no IviConfig_GetError. In that case "stdcall" is false.
    if (binding.convention.convention != CallingConvention::notApplicable)
        document["callingConvention"] = {
            {"stdcall", binding.convention.convention == CallingConvention::stdcall},
            {"stackChange", binding.convention.stackChange}};
    document["steps"] = steps;
    if (!report.leftBehind.empty()) {
        Json leftBehind = Json::array();
        for (const std::string &path : report.leftBehind)
            leftBehind.push_back(jsonText(path));
        document["leftBehind"] = leftBehind;
    }
    document["verdict"] = {{"passed", report.problems.empty() && report.stationProblems.empty()},
                           {"problems", problems},
                           {"stationProblems", stationProblems}};
    return document;
}

} // namespace

int runCheck(const StoreToolCommand &command, const LibraryBinding &binding)
{
    // Only the binding is given here; every other member starts empty.
    CheckReport report{binding, {}, {}, {}, {}, {}};
    checkLibrary(report);
    MasterStoreSearch master = findMasterStore();
    std::string error;
    // Left-behind files are looked for only when the master store's path is readable. An error
    // from that search is not reported, so the list may simply stay empty.
    if (master.source != MasterStoreSource::unreadableValue)
        findLeftBehindSideFiles(master.path, report.leftBehind, error);
    if (command.json)
        printJson(reportJson(report));
    else
        printText(wrappedText(reportText(report)));
    // The library's problems decide the exit before the station's do. Only a report with neither
    // kind succeeds.
    if (!report.problems.empty())
        return failWith("the library does not behave as kestrum relies on (see the verdict)");
    if (!report.stationProblems.empty())
        return failWith("the library could not be checked in full (see the verdict)");
    return exitSuccess;
}
