/*
 * Builds the expected text of an import's log, section by section, so that tests can join the
 * pieces into a whole transcript. The public pieces follow the order of a run: the opening, the
 * Published API heading and entries, the module section, the data components (collectionCopy calls
 * itself for structures), the references, and successfulEnd. unloadableSourceLog instead returns a
 * whole failed run in one string. Every piece is plain string joining, so any change to the tool's
 * wording must be copied here exactly.
 */
#include "import_transcript.h"

#include "tool_test.h"

#include <cstdio>

namespace
{

// The six property lines that end every component that is not a structure, in the tool's order;
// Read-only prints as 1 or 0, and the help context ID prints as a decimal integer.
std::string componentProperties(const ComponentSpec &c)
{
    return "- Description: " + c.description + "\n" + "- Used in session: " + c.usedInSession +
           "\n" + "- Help file path: " + c.helpFilePath + "\n" +
           "- Software Module key: " + c.swModuleKey + "\n" +
           "- Help context ID: " + std::to_string(c.helpContextId) + "\n" +
           "- Read-only: " + (c.readOnly ? "1" : "0") + "\n";
}

// Picks the value line from the type name; the match is case-sensitive and must equal the tool's
// exact spelling.
std::string valueLine(const ComponentSpec &c)
{
    if (c.type == "String")
        return "- Value: " + c.text + "\n";
    if (c.type == "Integer")
        return "- Value: " + std::to_string(c.integer) + "\n";
    if (c.type == "Boolean")
        return std::string("- Value: ") + (c.boolean ? "1" : "0") + "\n";
    // Every type other than String, Integer and Boolean is printed as a real with %f, so 2.5 gives
    // "- Value: 2.500000" and the default six decimals.
    char text[512];
    std::snprintf(text, sizeof text, "- Value: %f\n", c.real);
    return text;
}

// Each component block starts with a newline and its type line. A Structure then prints only the
// copy of its children, with a banner of its own and no value, name or property lines. Every other
// type prints value, name and properties, in that order.
std::string componentCopy(const ComponentSpec &c)
{
    std::string lines = "\n- Type: " + c.type + "\n";
    if (c.type == "Structure")
        return lines + collectionCopy(c.children);
    return lines + valueLine(c) + "- Name: " + c.name + "\n" + componentProperties(c);
}

} // namespace

std::string sourceOpening()
{
    return "\nAdding new Software Module...\n"
           "IviConfig_Initialize(&hCfg): ok\n"
           "IviConfig_Deserialize(hCfg, fn): ok\n"
           "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol): ok\n"
           "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol): ok\n"
           "IviConfig_GetSoftwareModuleItemByIndex(hSmCol, 1, &hSm): ok\n";
}

// The warning line follows the count trace only when the source holds more Published APIs than the
// tool copies.
std::string publishedAPIsHeading(bool capped)
{
    return std::string("\n\n\nPublished APIs:\n"
                       "IviConfig_GetPublishedAPICount(hPapiCol, &count): ok\n") +
           (capped ? "Warning! Number of Published APIs limited to 16.\n" : "");
}

// Each entry starts with its fetch trace; a version of major 1 and minor 0 prints as "1.0".
std::string publishedAPIEntry(const PublishedAPISpec &api)
{
    return "IviConfig_GetPublishedAPIItemByIndex(hPapiCol, i+1, &hPapi): ok\n"
           "- Name: " +
           api.name + "\n" + "- Type: " + api.type + "\n" +
           "- Version: " + std::to_string(api.major) + "." + std::to_string(api.minor) + "\n";
}

std::string publishedAPIEntries(const std::vector<PublishedAPISpec> &apis)
{
    std::string lines;
    for (const PublishedAPISpec &api : apis)
        lines += publishedAPIEntry(api);
    return lines;
}

std::string alreadyExistsAtCreation()
{
    return "  The Published API already exists, nothing to do (disregard error above).\n";
}

// At a version the tool first destroys the target API it had just made, then logs the same
// disregard-error note as at creation.
std::string alreadyExistsAtVersion()
{
    return "IviConfig_DestroyPublishedAPI(hTargetPapiCol, hTargetPapi): ok\n" +
           alreadyExistsAtCreation();
}

std::string moduleSection(const ModuleSpec &m, bool replacing)
{
    std::string lines = "\n\n\nSoftware Module:\n- Name: " + m.name + "\n";
    // A module the master already holds is logged as removed and destroyed before it is created
    // again.
    if (replacing)
        lines += "  The module " + m.name + " is already defined, removing...\n" +
                 "IviConfig_DestroySoftwareModule(hTargetSmCol, hTargetSm): ok\n";
    return lines + "  Creating " + m.name + "...\n" +
           "IviConfig_CreateSoftwareModule(hTargetSmCol, value, &hTargetSm): ok\n" +
           "- Description: " + m.description + "\n" + "- Module Path 32: " + m.path32 + "\n" +
           "- Module Path 64: " + m.path64 + "\n" + "- Prefix: " + m.prefix + "\n" +
           "- ProgId: " + m.progId + "\n" + "- Supported Instr Models: " + m.models + "\n" +
           "- Qualified Class Name: " + m.className + "\n";
}

std::string collectionCopy(const std::vector<ComponentSpec> &components)
{
    std::string lines = "\n\n>>> copyDataComponentCollection <<<\n";
    for (const ComponentSpec &c : components)
        lines += componentCopy(c);
    return lines;
}

std::string componentsSection(const std::vector<ComponentSpec> &components)
{
    return "\n\n\nData components:\n" + collectionCopy(components);
}

std::string referencesHeading()
{
    return "\n\n\nPublished API references:\n"
           "IviConfig_GetSoftwareModulePublishedAPICollection(hSm, &hSmPapiCol): ok\n"
           "IviConfig_GetSoftwareModulePublishedAPICollection(hTargetSm, &hTargetSmPapiCol): ok\n"
           "IviConfig_GetPublishedAPICount(hSmPapiCol, &count): ok\n";
}

std::string referenceEntry(int candidatesFetched, bool found)
{
    std::string lines = "IviConfig_GetPublishedAPIItemByIndex(hSmPapiCol, i+1, &hSmPapi): ok\n"
                        "IviConfig_GetPublishedAPICount(searchHere, &count): ok\n";
    // One fetch line for each candidate searched up to the match; for example, candidatesFetched 3
    // with found true gives two count traces, three fetches and one add.
    for (int i = 0; i < candidatesFetched; ++i)
        lines += "IviConfig_GetPublishedAPIItemByIndex(searchHere, i+1, &h): ok\n";
    if (found)
        lines += "IviConfig_AddPublishedAPIReference(hTargetSmPapiCol, foundInTarget): ok\n";
    return lines;
}

std::string successfulEnd()
{
    return "IviConfig_Serialize(hCfg, cfgStorePath): ok\n\nDONE\n";
}

std::string unloadableSourceLog()
{
    const char *const moduleReads[] = {"CONFIG_COMPONENT_DESCRIPTION",
                                       "SW_MODULE_PATH_32",
                                       "SW_MODULE_PATH_64",
                                       "SW_MODULE_PREFIX",
                                       "SW_MODULE_PROGID",
                                       "SW_MODULE_SUPPORTED_INSTR_MODELS",
                                       "SW_MODULE_ASMBLY_QLFD_CLASS_NAME"};
    // Pairs with moduleReads by index: each property ID and its output label must sit at the same
    // position in both arrays.
    const char *const moduleLines[] = {
        "- Description: ", "- Module Path 32: ",         "- Module Path 64: ",      "- Prefix: ",
        "- ProgId: ",      "- Supported Instr Models: ", "- Qualified Class Name: "};
    std::string properties;
    // The 7 must equal the length of both arrays.
    for (int i = 0; i < 7; ++i) {
        std::string id = std::string("IVICONFIG_VAL_") + moduleReads[i];
        // For each property, both the read from the source and the write to the target fail, and
        // the label is then printed with an empty value.
        properties += "*** Error at: IviConfig_GetSoftwareModulePropertyViString(hSm, " + id +
                      ", sizeof(value)-1, value)\n" + anyErrorText +
                      "*** Error at: IviConfig_SetSoftwareModulePropertyViString(hTargetSm, " + id +
                      ", value)\n" + anyErrorText + moduleLines[i] + "\n";
    }
    // Because the source never loads, every source read after Initialize fails. The module name is
    // empty, which gives "- Name: " and "Creating ...". The run ends with FAILED, and no
    // write-back appears.
    return openingLines(1) + "\nAdding new Software Module...\n" +
           "IviConfig_Initialize(&hCfg): ok\n" + "*** Error at: IviConfig_Deserialize(hCfg, fn)\n" +
           anyErrorText +
           "IviConfig_GetConfigStoreSoftwareModuleCollection(hCfg, &hSmCol): ok\n"
           "IviConfig_GetConfigStorePublishedAPICollection(hCfg, &hPapiCol): ok\n"
           "*** Error at: IviConfig_GetSoftwareModuleItemByIndex(hSmCol, 1, &hSm)\n" +
           anyErrorText + publishedAPIsHeading() + "\n\n\nSoftware Module:\n" +
           "*** Error at: IviConfig_GetSoftwareModulePropertyViString(hSm, "
           "IVICONFIG_VAL_CONFIG_COMPONENT_NAME, sizeof(value)-1, value)\n" +
           anyErrorText + "- Name: \n  Creating ...\n" +
           "*** Error at: IviConfig_CreateSoftwareModule(hTargetSmCol, value, &hTargetSm)\n" +
           anyErrorText + properties + "\n\n\nData components:\n" +
           "*** Error at: IviConfig_GetConfigComponentDataComponentCollection(hSm, "
           "&mainDataCollection)\n" +
           anyErrorText +
           "*** Error at: IviConfig_GetConfigComponentDataComponentCollection(hTargetSm, "
           "&mainTargetDataCollection)\n" +
           anyErrorText + "\n\n>>> copyDataComponentCollection <<<\n" +
           "*** Error at: IviConfig_GetDataComponentCount(dataCollection, &count)\n" +
           anyErrorText + "\n\n\nPublished API references:\n" +
           "*** Error at: IviConfig_GetSoftwareModulePublishedAPICollection(hSm, &hSmPapiCol)\n" +
           anyErrorText +
           "*** Error at: IviConfig_GetSoftwareModulePublishedAPICollection(hTargetSm, "
           "&hTargetSmPapiCol)\n" +
           anyErrorText + "*** Error at: IviConfig_GetPublishedAPICount(hSmPapiCol, &count)\n" +
           anyErrorText + "\nFAILED\n";
}
