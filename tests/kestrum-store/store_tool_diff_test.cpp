// kestrum-store diff: what differs between two stores, by identity (not by place in the file),
// in text and JSON; backups named by number or as the newest, store files, and bad input.
#include "store_tool_test.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace
{

// The master (stationStore) as an older backup holds it: every kind of difference once.
StoreSpec olderStore()
{
    // Starts from the master's own content, so only the edits below can show up. Each edit is
    // matched by lines of olderStoreDifferences, read with the master as A and this store as B.
    StoreSpec older = stationStore();
    // dmm41 is on both sides and is matched by identity, so it is not reported. dmm41Com is
    // reported as added, and the master's other entry (IviDriver 1.0) as removed.
    older.publishedAPIs = {dmm41, dmm41Com};
    // A reference into `older`, so the edits land in the returned store. The expected text names
    // this module acme34.
    ModuleSpec &acme = older.modules[0];
    acme.description = "Acme 34 multimeter (old)";
    // The references change like the store's Published APIs: one added, one removed, and dmm41
    // matched and left out.
    acme.references = {dmm41, dmm41Com};
    // Only the value changes, so Resource shows as changed with a single value line.
    acme.components[0].text = "GPIB0::23::INSTR";
    ComponentSpec &channels = acme.components[1];
    // Replacing the children drops Count, which shows as removed, and adds Mode. Auto Zero, kept
    // by path, becomes a String "yes", which gives both a type line and a value line.
    channels.children = {stringComponent("Auto Zero", "yes"), integerComponent("Mode", 1)};
    // A structure added is one difference. Its child Source is not listed on its own in the
    // expected text.
    acme.components.push_back(structure("Trigger", {stringComponent("Source", "Immediate")}));
    // A bare module in the second slot: volta6 is reported as removed and nova as added.
    older.modules[1] = {.name = "nova"};
    return older;
}

// The 13 in the tests' totals comes from 2 Published API lines, 2 module lines, and 9 inside
// acme34. The "Software module changed" heading counts nothing, while each property line of a
// changed component counts once: Resource 1, Auto Zero 2.
const std::string olderStoreDifferences =
    "Published API added: IviDmm 4.1 (IVI-COM)\n"
    "Published API removed: IviDriver 1.0 (IVI-C)\n"
    "Software module added: nova\n"
    "Software module removed: volta6\n"
    "Software module changed: acme34\n"
    "  Description: \"Acme 34 multimeter\" -> \"Acme 34 multimeter (old)\"\n"
    "  Published API reference added: IviDmm 4.1 (IVI-COM)\n"
    "  Published API reference removed: IviDriver 1.0 (IVI-C)\n"
    "  Data component added: Channels/Mode (Integer) = 1\n"
    "  Data component added: Trigger (Structure)\n"
    "  Data component removed: Channels/Count (Integer) = 2\n"
    "  Data component changed: Resource (String)\n"
    "    value: \"GPIB0::22::INSTR\" -> \"GPIB0::23::INSTR\"\n"
    "  Data component changed: Channels/Auto Zero (String)\n"
    "    type: \"Boolean\" -> \"String\"\n"
    "    value: true -> \"yes\"\n";

// The text output begins with both operands and their kinds, then a blank line before the
// differences.
std::string header(const std::string &a, const std::string &aKind, const std::string &b,
                   const std::string &bKind)
{
    return "A: " + a + " (" + aKind + ")\nB: " + b + " (" + bKind + ")\n\n";
}

// One Published API as diff --json writes it, with the version numbers under majorVersion and
// minorVersion.
Json apiJson(const PublishedAPISpec &api)
{
    return {{"name", api.name},
            {"type", api.type},
            {"majorVersion", api.major},
            {"minorVersion", api.minor}};
}

// One property with its value on each side. These are Json values, so strings, numbers and
// booleans can mix, as in true -> "yes".
Json change(const std::string &property, Json a, Json b)
{
    return {{"property", property}, {"a", a}, {"b", b}};
}

// The same content in another order: Published APIs, modules, references and components.
StoreSpec reordered(StoreSpec store)
{
    // The entries keep their identities, so a diff that matched by position would report changes
    // here.
    std::reverse(store.publishedAPIs.begin(), store.publishedAPIs.end());
    std::reverse(store.modules.begin(), store.modules.end());
    for (ModuleSpec &module : store.modules) {
        std::reverse(module.references.begin(), module.references.end());
        std::reverse(module.components.begin(), module.components.end());
        // Only the top-level components' own children are reversed; children below them keep their
        // order.
        for (ComponentSpec &component : module.components)
            std::reverse(component.children.begin(), component.children.end());
    }
    // The store was taken by value, so the caller's copy is untouched.
    return store;
}

// Every test starts with the master installed from stationStore, so "master" and backup operands
// compare against that content.
class StoreToolDiffTest : public StoreToolTest
{
  protected:
    void SetUp() override
    {
        installMaster(stationStore());
    }
};

TEST_F(StoreToolDiffTest, EveryKindOfDifferenceFromTheMasterToABackup)
{
    writeBackup(1, olderStore(), backupTime(1));
    // -1 alone compares the master (A) with backup 1 (B).
    expectRun(store({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  olderStoreDifferences + "\n13 differences from A to B.\n");
}

TEST_F(StoreToolDiffTest, TheSameDifferencesAsJson)
{
    writeBackup(1, olderStore(), backupTime(1));
    RunResult result = store({"diff", "--json", "-1"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // An empty otherContent list means nothing the library keeps without showing it differs.
    Json none = Json::array();
    // The JSON form of acme34's text lines. The added structure has a null value, and Auto Zero's
    // type change and value change are two entries in one component's properties.
    Json acme = {
        {"name", "acme34"},
        {"properties", {change("description", "Acme 34 multimeter", "Acme 34 multimeter (old)")}},
        {"publishedAPIReferences",
         {{"added", {apiJson(dmm41Com)}}, {"removed", {apiJson(driver10)}}}},
        {"dataComponents",
         {{"added",
           {{{"path", {"Channels", "Mode"}}, {"type", "Integer"}, {"value", 1}},
            {{"path", {"Trigger"}}, {"type", "Structure"}, {"value", nullptr}}}},
          {"removed", {{{"path", {"Channels", "Count"}}, {"type", "Integer"}, {"value", 2}}}},
          {"changed",
           {{{"path", {"Resource"}},
             {"type", "String"},
             {"properties", {change("value", "GPIB0::22::INSTR", "GPIB0::23::INSTR")}}},
            {{"path", {"Channels", "Auto Zero"}},
             {"type", "String"},
             {"properties",
              {change("type", "Boolean", "String"), change("value", true, "yes")}}}}}}}};
    // The b operand also carries the backup's number. The count matches the text's 13.
    Json expected = {
        {"a", {{"path", masterStorePath}, {"kind", "master"}}},
        {"b", {{"path", backupPathText(1)}, {"kind", "backup"}, {"backup", 1}}},
        {"differences", 13},
        {"publishedAPIs", {{"added", {apiJson(dmm41Com)}}, {"removed", {apiJson(driver10)}}}},
        {"softwareModules", {{"added", {"nova"}}, {"removed", {"volta6"}}, {"changed", {acme}}}},
        {"otherContent", none}};
    EXPECT_EQ(jsonOf(result), expected);
}

TEST_F(StoreToolDiffTest, OrderInTheFileIsNoDifference)
{
    writeBackup(1, reordered(stationStore()), backupTime(1));
    // Guards the test itself: the files must differ byte for byte, or "no differences" would prove
    // nothing about order.
    EXPECT_NE(readFile(backup(1)), readFile(master()));
    expectRun(store({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "No differences between A and B.\n");
    Json result = jsonOf(store({"diff", "-1", "--json"}));
    // The JSON agrees: zero differences and an empty list of changed modules.
    EXPECT_EQ(result["differences"], 0);
    EXPECT_EQ(result["softwareModules"]["changed"], Json::array());
}

// A store the library wrote, and the same content laid out by hand: other attribute order and
// quotes, character references, `02` for 2, other places for the elements the library does not
// know.
const std::string storeWithUnshownContent =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<ConfigurationStore formatVersion=\"1\">\n"
    "  <PublishedAPIs>\n"
    "    <PublishedAPI id=\"api1\" name=\"IviDmm\" type=\"IVI-C\" majorVersion=\"4\" "
    "minorVersion=\"1\" />\n"
    "    <PublishedAPI id=\"api2\" name=\"IviFoo\" />\n"
    "  </PublishedAPIs>\n"
    "  <SoftwareModules>\n"
    "    <SoftwareModule name=\"acme34\" vendor=\"Acme\">\n"
    "      <PublishedAPIRef ref=\"api1\" />\n"
    "      <DataComponent name=\"Range\" type=\"Enum\" value=\"300V\" />\n"
    "      <DataComponent name=\"Count\" type=\"Integer\" value=\"2\" description=\"a&amp;b\" "
    "/>\n"
    "      <Calibration due=\"2027-01\" />\n"
    "      <!-- checked by the lab -->\n"
    "    </SoftwareModule>\n"
    "  </SoftwareModules>\n"
    "</ConfigurationStore>\n";

// The ids here (p9, p7) differ from api1 and api2 in the other layout. A reference is therefore
// matched by the Published API it names, not by its id text.
const std::string sameContentByHand =
    "<?xml version='1.0' encoding='UTF-8'?><ConfigurationStore "
    "formatVersion=\"1\"><PublishedAPIs>\n"
    "<PublishedAPI name=\"IviFoo\" id=\"p9\"/><PublishedAPI id=\"p7\" name=\"IviDmm\" "
    "type=\"IVI-C\" majorVersion=\"04\" minorVersion=\"1\"/>\n"
    "</PublishedAPIs><SoftwareModules><SoftwareModule vendor=\"Acme\" name=\"acme34\">"
    "<Calibration due=\"2027-01\"/><!-- checked by the lab -->"
    "<DataComponent description=\"a&#38;b\" value=\"02\" name=\"Count\" type=\"Integer\"/>"
    "<DataComponent name=\"Range\" value=\"300V\" type=\"Enum\"/><PublishedAPIRef ref=\"p7\"/>"
    "</SoftwareModule></SoftwareModules></ConfigurationStore>";

// Replaces only the first occurrence. When `from` is absent the check fails but the text comes
// back unchanged, so the rest of the test still runs.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// What the library keeps without showing it is compared too: a diff never calls two stores
// equal whose content differs, nor two that differ only in layout unequal.
TEST_F(StoreToolDiffTest, ContentTheLibraryDoesNotShowCounts)
{
    // Four replacements give five lines: IviFoo gains both version numbers, and each is its own
    // line ("00" reads as 0). The Calibration date shows only as the general line about unshown
    // elements. Range, of type Enum, is reported here and not as a Data component change.
    const std::string unshown =
        "Other content changed: Published API IviFoo 0.0 (): major version: not set -> 0\n"
        "Other content changed: Published API IviFoo 0.0 (): minor version: not set -> 0\n"
        "Other content changed: software module acme34: attribute 'vendor': \"Acme\" -> "
        "\"Acme Lab\"\n"
        "Other content changed: software module acme34: elements, comments or text the library "
        "keeps but does not show\n"
        "Other content changed: software module acme34, data component Range: value: \"300V\" "
        "-> \"10V\"\n";
    std::string changed = sameContentByHand;
    for (auto [from, to] :
         {std::pair<std::string, std::string>{"300V", "10V"},
          {"vendor=\"Acme\"", "vendor=\"Acme Lab\""},
          {"2027-01", "2028-01"},
          {"name=\"IviFoo\"", "name=\"IviFoo\" majorVersion=\"0\" minorVersion=\"00\""}})
        changed = replaced(changed, from, to);
    // The master holds the library's own layout and backup 1 the hand-made one. Backup 2 starts as
    // the hand-made one with all four edits.
    writeFile(master(), storeWithUnshownContent);
    writeFile(backup(1), sameContentByHand);
    writeFile(backup(2), changed);
    const std::string toBackup =
        header(masterStorePath, "the master store", backupPathText(2), "backup 2");
    // Layout alone gives no differences.
    expectRun(store({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "No differences between A and B.\n");
    // 5 differences, one per line of `unshown`.
    expectRun(store({"diff", "-2"}), 0, toBackup + unshown + "\n5 differences from A to B.\n");
    // Each part alone is a difference; a comment is content too.
    for (auto [from, to] : {std::pair<std::string, std::string>{"300V", "10V"},
                            {"checked", "unchecked"},
                            {"name=\"IviFoo\"", "name=\"IviFoo\" minorVersion=\"0\""}}) {
        SCOPED_TRACE(to);
        writeFile(backup(2), replaced(sameContentByHand, from, to));
        // --exit-code turns any difference into status 1, so a single edit is enough to show.
        EXPECT_EQ(store({"diff", "-2", "--exit-code"}).exitStatus, 1);
    }
    // The loop left a one-edit file in backup 2, so the four-edit version is written back before
    // the JSON check.
    writeFile(backup(2), changed);
    Json json = jsonOf(store({"diff", "-2", "--json"}));
    EXPECT_EQ(json["differences"], 5);
    // Index 4 is the fifth entry, the Range value change, in the same order as the text.
    EXPECT_EQ(
        json["otherContent"][4],
        Json({{"place",
               {{"kind", "dataComponent"}, {"softwareModule", "acme34"}, {"path", {"Range"}}}},
              {"what", "value"},
              {"a", "300V"},
              {"b", "10V"}}));
}

// A module that stands byte for byte alike in both files may still differ: its reference names
// a Published API by an id, which each file gives to another one.
TEST_F(StoreToolDiffTest, AModuleAlikeByteForByteReferringToAnotherApiDiffers)
{
    // One module refers to api1. The swap below keeps the module's bytes and only moves names
    // between the ids.
    const std::string text = "<ConfigurationStore><PublishedAPIs>"
                             "<PublishedAPI id=\"api1\" name=\"IviDmm\" />"
                             "<PublishedAPI id=\"api2\" name=\"IviFoo\" />"
                             "</PublishedAPIs><SoftwareModules>\n"
                             "<SoftwareModule name=\"acme34\"><PublishedAPIRef ref=\"api1\" />"
                             "</SoftwareModule>\n"
                             "</SoftwareModules></ConfigurationStore>\n";
    writeFile(master(), text);
    // Afterwards api1 is named IviBar and api2 IviDmm. The store loses IviFoo and gains IviBar,
    // and the reference moves from IviDmm to IviBar: 4 differences, since the heading does not
    // count.
    writeFile(backup(1), replaced(replaced(text, "IviDmm", "IviBar"), "IviFoo", "IviDmm"));
    expectRun(store({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "Published API added: IviBar 0.0 ()\n"
                  "Published API removed: IviFoo 0.0 ()\n"
                  "Software module changed: acme34\n"
                  "  Published API reference added: IviBar 0.0 ()\n"
                  "  Published API reference removed: IviDmm 0.0 ()\n"
                  "\n4 differences from A to B.\n");
}

// Pairs of stores that differ only where the library does not look, or only in layout.
TEST_F(StoreToolDiffTest, WhatTheLibraryKeepsAndHowItIsLaidOut)
{
    // Puts content inside a single module named m.
    auto inModule = [](const std::string &content) {
        return "<ConfigurationStore><SoftwareModules><SoftwareModule name=\"m\">" + content +
               "</SoftwareModule></SoftwareModules></ConfigurationStore>";
    };
    // Two Published APIs the library reads alike; the module refers to one of them.
    auto referring = [](const std::string &apis, const std::string &id) {
        return "<ConfigurationStore><PublishedAPIs>" + apis +
               "</PublishedAPIs><SoftwareModules><SoftwareModule name=\"m\"><PublishedAPIRef "
               "ref=\"" +
               id + "\"/></SoftwareModule></SoftwareModules></ConfigurationStore>";
    };
    // The library reads both entries as IviDmm 4.0, but only p1 has minorVersion written. That
    // unshown difference is enough for references to them to differ.
    const std::string versions = "<PublishedAPI id=\"p1\" name=\"IviDmm\" majorVersion=\"4\" "
                                 "minorVersion=\"0\"/><PublishedAPI id=\"p2\" name=\"IviDmm\" "
                                 "majorVersion=\"4\"/>";
    // Two IviFoo entries that differ only in an attribute the library does not know.
    const std::string vendors = "<PublishedAPI id=\"p1\" name=\"IviFoo\" vendor=\"good\"/>"
                                "<PublishedAPI id=\"p2\" name=\"IviFoo\" vendor=\"evil\"/>";
    struct Case {
        const char *what;
        std::string a;
        std::string b;
        int status; // 1: they differ
    };
    // Text split by CDATA reads as the same text, but a CDATA section holding only a blank, where
    // there was nothing, is kept and differs.
    const Case cases[] = {
        {"text split by CDATA", inModule("<X>ab</X>"), inModule("<X>a<![CDATA[b]]></X>"), 0},
        {"a blank in CDATA", inModule("<X>a b</X>"), inModule("<X>a<![CDATA[ ]]>b</X>"), 0},
        {"CDATA of a blank is kept", inModule("<X/>"), inModule("<X><![CDATA[ ]]></X>"), 1},
        {"a reference to an entry without its minor version", referring(versions, "p1"),
         referring(versions, "p2"), 1},
        {"a reference to an entry with other unknown content", referring(vendors, "p1"),
         referring(vendors, "p2"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(station.work / "a.xml", c.a);
        writeFile(station.work / "b.xml", c.b);
        // --exit-code makes the status say whether the pair differs: 0 alike, 1 not.
        RunResult result = store({"diff", "a.xml", "b.xml", "--exit-code"});
        EXPECT_EQ(result.exitStatus, c.status) << result.out << result.err;
    }
}

// A reference tells what the library does not show of the Published API it names, as it stands
// on each side; references to entries of one identity pair in the order of what they tell.
TEST_F(StoreToolDiffTest, AReferenceTellsWhatItsPublishedApiHoldsUnshown)
{
    // Module m refers to p1, p2 (whose reference has an extra attribute) and p3; module n refers
    // to p1 only.
    auto storeWith = [](const std::string &apis) {
        return "<ConfigurationStore><PublishedAPIs>\n" + apis +
               "</PublishedAPIs><SoftwareModules>\n"
               "<SoftwareModule name=\"m\"><PublishedAPIRef ref=\"p1\"/>"
               "<PublishedAPIRef ref=\"p2\" extra=\"1\"/><PublishedAPIRef ref=\"p3\"/>"
               "</SoftwareModule>\n"
               "<SoftwareModule name=\"n\"><PublishedAPIRef ref=\"p1\"/></SoftwareModule>\n"
               "</SoftwareModules></ConfigurationStore>\n";
    };
    // The dmm argument ends p1's element itself, so one side can close it empty and the other can
    // give it a child. p2 has no minorVersion and p3 has 0, so both read as IviFoo 1.0.
    auto apis = [](const std::string &dmm, const std::string &foo1, const std::string &foo2) {
        return "<PublishedAPI id=\"p1\" name=\"IviDmm\" type=\"IVI-C\" majorVersion=\"4\" "
               "minorVersion=\"1\" " +
               dmm + "\n<PublishedAPI id=\"p2\" name=\"IviFoo\" majorVersion=\"1\" " + foo1 +
               "/>\n<PublishedAPI id=\"p3\" name=\"IviFoo\" majorVersion=\"1\" "
               "minorVersion=\"0\" " +
               foo2 + "/>\n";
    };
    writeFile(station.work / "a.xml",
              storeWith(apis("vendor=\"good\"/>", "vendor=\"x\"", "vendor=\"y\"")));
    // In b the vendors swap places: p2, without a minor version, gets z and p3 gets a.
    writeFile(station.work / "b.xml",
              storeWith(apis("vendor=\"evil\"><Note>n</Note></PublishedAPI>", "vendor=\"z\"",
                             "vendor=\"a\"")));
    const std::string good = "attribute 'vendor' good; major version 4; minor version 1";
    const std::string evil =
        "attribute 'vendor' evil; major version 4; minor version 1; other content";
    // % stands for the module name, filled in with m and n below.
    const std::string dmm = "Other content changed: software module %, Published API reference "
                            "IviDmm 4.1 (IVI-C): Published API referred to: \"" +
                            good + "\" -> \"" + evil + "\"\n";
    const std::string foo = "Other content changed: software module m, Published API reference "
                            "IviFoo 1.0 (): ";
    // The IviFoo pairs are ordered by what each tells. On side a these are x (not set) and y (0);
    // on side b they are a (0) and z (not set). So x pairs with a and y with z. For m's
    // references, x with the extra attribute meets a without it, giving "1" -> (absent), and y
    // meets z with it. The 12 are 6 lines for the Published APIs and 6 for the references.
    expectRun(
        store({"diff", "a.xml", "b.xml"}), 0,
        header("a.xml", "a store file", "b.xml", "a store file") +
            "Other content changed: Published API IviDmm 4.1 (IVI-C): attribute 'vendor': "
            "\"good\" -> \"evil\"\n"
            "Other content changed: Published API IviDmm 4.1 (IVI-C): elements, comments or "
            "text the library keeps but does not show\n"
            "Other content changed: Published API IviFoo 1.0 (): attribute 'vendor': \"x\" -> "
            "\"a\"\n"
            "Other content changed: Published API IviFoo 1.0 (): minor version: not set -> 0\n"
            "Other content changed: Published API IviFoo 1.0 (): attribute 'vendor': \"y\" -> "
            "\"z\"\n"
            "Other content changed: Published API IviFoo 1.0 (): minor version: 0 -> not set\n" +
            replaced(dmm, "%", "m") + foo +
            "Published API referred to: \"attribute 'vendor' x; major version 1; minor version "
            "not set\" -> \"attribute 'vendor' a; major version 1; minor version 0\"\n" +
            foo + "attribute 'extra': \"1\" -> (absent)\n" + foo +
            "Published API referred to: \"attribute 'vendor' y; major version 1; minor version "
            "0\" -> \"attribute 'vendor' z; major version 1; minor version not set\"\n" +
            foo + "attribute 'extra': (absent) -> \"1\"\n" + replaced(dmm, "%", "n") +
            "\n12 differences from A to B.\n");
    Json json = jsonOf(store({"diff", "a.xml", "b.xml", "--json"}));
    // Index 11 is the last of the 12, module n's reference to IviDmm.
    EXPECT_EQ(
        json["otherContent"][11],
        Json({{"place",
               {{"kind", "publishedAPIReference"},
                {"publishedAPI",
                 {{"name", "IviDmm"}, {"type", "IVI-C"}, {"majorVersion", 4}, {"minorVersion", 1}}},
                {"softwareModule", "n"}}},
              {"what", "Published API referred to"},
              {"a", good},
              {"b", evil}}));
}

// A store as a hostile round made it: one Published API holds 300 KB the library does not know,
// and 3,000 modules refer to it. The library loads it in a few MB; diff, and restore's count of
// changes, hold what that Published API holds once, not once per reference. Shown in an address
// space of 1 GiB, which the library's loads of both stores fit many times over.
TEST_F(StoreToolDiffTest, ManyReferencesToALargePublishedApiFitWhereTheStoresDo)
{
    // The address-space limit is set through KESTRUM_TEST_WRAPPER with prlimit, so this runs only
    // in the POSIX build, with no wrapper of its own, and not sanitized.
    if (stationTarget() != StationTarget::posix || std::getenv("KESTRUM_TEST_WRAPPER") != nullptr ||
        KESTRUM_SANITIZED)
        GTEST_SKIP() << "the POSIX build's own runs, in an address space of a given size";
    // One Published API with a 300,000-byte attribute, and 3,000 modules that each refer to it.
    // Only m7's description differs between the two stores.
    auto storeWith = [](const std::string &description) {
        std::string text = "<ConfigurationStore><PublishedAPIs><PublishedAPI id=\"p1\" "
                           "name=\"IviDmm\" notes=\"" +
                           std::string(300'000, 'n') + "\"/></PublishedAPIs><SoftwareModules>\n";
        for (int i = 0; i < 3000; ++i)
            text += "<SoftwareModule name=\"m" + std::to_string(i) + "\" description=\"" +
                    (i == 7 ? description : "") +
                    "\"><PublishedAPIRef ref=\"p1\"/></SoftwareModule>\n";
        return text + "</SoftwareModules></ConfigurationStore>\n";
    };
    writeFile(master(), storeWith("newer"));
    writeFile(backup(1), storeWith("older"));
    // Limits each run to 1ull << 30 bytes (1 GiB) of address space. The variable is unset
    // afterwards so later runs have no limit.
    auto inRoom = [this](const std::vector<std::string> &arguments) {
        setenv("KESTRUM_TEST_WRAPPER", ("prlimit --as=" + std::to_string(1ull << 30)).c_str(), 1);
        RunResult result = store(arguments);
        unsetenv("KESTRUM_TEST_WRAPPER");
        return result;
    };
    // If even a list fails within the limit, the machine needs more room for the run itself, and
    // the test skips rather than blames diff.
    if (inRoom({"list"}).exitStatus != 0)
        GTEST_SKIP() << "the run itself needs more room on this machine";
    const std::string change = "Software module changed: m7\n"
                               "  Description: \"newer\" -> \"older\"\n";
    // All 3,000 references name the same entry on both sides, so only m7's description counts: 1
    // difference.
    expectRun(inRoom({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") + change +
                  "\n1 difference from A to B.\n");
    RunResult restored = inRoom({"restore", "1", "--yes"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.out << restored.err;
    // The restore counts changes the same way: 1.
    EXPECT_NE(restored.out.find(" makes 1 change (kestrum-store diff -1 shows them).\n"),
              std::string::npos)
        << restored.out;
    // After the restore the master equals backup 1.
    expectRun(inRoom({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "No differences between A and B.\n");
}

// The library keeps the XML declaration and writes it back: its version, its encoding's name as
// written and standalone are content, its layout is not. A file without one is saved with
// <?xml version="1.0"?>, so that is what its absence reads as.
TEST_F(StoreToolDiffTest, TheXmlDeclarationIsContent)
{
    const std::string body = "<ConfigurationStore><PublishedAPIs/><SoftwareModules>"
                             "<SoftwareModule name=\"m\"/></SoftwareModules>"
                             "</ConfigurationStore>\n";
    const std::string usual = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const std::string line = "Other content changed: the store: XML declaration ";
    struct Case {
        const char *what;
        std::string a;
        std::string b;
        std::string lines; // what diff tells, between the header and the count
    };
    // A missing declaration reads as version 1.0 with no encoding. So removing the usual one
    // changes only the encoding, and writing the library's own form in its place is no difference.
    const Case cases[] = {
        {"the same, laid out otherwise", usual, "<?xml  version='1.0'\tencoding='UTF-8' ?>", ""},
        {"version 1.1 and standalone", usual,
         "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>",
         line + "standalone: (absent) -> \"yes\"\n" + line + "version: \"1.0\" -> \"1.1\"\n"},
        {"the case of the encoding's name", usual, "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
         line + "encoding: \"UTF-8\" -> \"utf-8\"\n"},
        {"standalone no", usual, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>",
         line + "standalone: (absent) -> \"no\"\n"},
        {"no encoding named", usual, "<?xml version=\"1.0\"?>",
         line + "encoding: \"UTF-8\" -> (absent)\n"},
        {"removed", usual, "", line + "encoding: \"UTF-8\" -> (absent)\n"},
        {"one of version 1.1 removed", "<?xml version=\"1.1\"?>", "",
         line + "version: \"1.1\" -> \"1.0\"\n"},
        {"added as the library writes it in its place", "", "<?xml version=\"1.0\"?>", ""},
        {"added", "", usual, line + "encoding: (absent) -> \"UTF-8\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(station.work / "a.xml", c.a + body);
        writeFile(station.work / "b.xml", c.b + body);
        // One line per difference. 0 lines print "No differences" without the blank line, 1 prints
        // the singular, and 2 print "2 differences".
        long long count = std::count(c.lines.begin(), c.lines.end(), '\n');
        std::string counted = count == 0 ? "No differences between A and B.\n"
                              : count == 1
                                  ? "\n1 difference from A to B.\n"
                                  : "\n" + std::to_string(count) + " differences from A to B.\n";
        // The status is 1 exactly when the case expects a line.
        expectRun(store({"diff", "a.xml", "b.xml", "--exit-code"}), count == 0 ? 0 : 1,
                  header("a.xml", "a store file", "b.xml", "a store file") + c.lines + counted);
    }
    // The files are still those of the last case, none against the usual declaration, so the
    // absent side is null in JSON.
    Json json = jsonOf(store({"diff", "a.xml", "b.xml", "--json"}));
    EXPECT_EQ(json["otherContent"], Json::array({{{"place", {{"kind", "store"}}},
                                                  {"what", "XML declaration encoding"},
                                                  {"a", nullptr},
                                                  {"b", "UTF-8"}}}));
    // A restore that brings such a declaration back counts its changes, and the master keeps it.
    const std::string declaration = "<?xml version=\"1.1\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    writeFile(master(), usual + body);
    writeFile(backup(1), declaration + body);
    RunResult restored = store({"restore", "1", "--yes"});
    EXPECT_EQ(restored.exitStatus, 0) << restored.err;
    // Against the usual declaration, version and standalone differ and the encoding does not: 2
    // changes.
    EXPECT_NE(restored.out.find(" makes 2 changes (kestrum-store diff -1 shows them).\n"),
              std::string::npos)
        << restored.out;
    // The master keeps the backup's declaration as written, followed by a newline.
    EXPECT_TRUE(readFile(master()).starts_with(declaration + "\n")) << readFile(master());
    expectRun(store({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "No differences between A and B.\n");
}

// A store file is read a piece at a time: a module's bytes may run over several pieces, and start
// at another place in each file. A change at the far end of a large module is still one.
TEST_F(StoreToolDiffTest, ModulesLargerThanAPieceOfTheFileAreComparedWhole)
{
    // The small module comes first, so changing its length moves the large module to another byte
    // offset in b than in a.
    auto storeWith = [](const std::string &small, const std::string &big) {
        return "<ConfigurationStore><SoftwareModules>\n"
               "<SoftwareModule name=\"small\"><DataComponent name=\"S\" type=\"String\" "
               "value=\"" +
               small +
               "\"/></SoftwareModule>\n"
               "<SoftwareModule name=\"big\"><DataComponent name=\"B\" type=\"String\" value=\"" +
               big + "\"/></SoftwareModule>\n</SoftwareModules></ConfigurationStore>\n";
    };
    for (std::size_t size : {std::size_t{70'000}, std::size_t{1'100'000}}) {
        const std::string big(size, 'x');
        // Differs from `big` only in its last byte: size - 1 x's, then y.
        const std::string bigChanged = big.substr(0, size - 1) + "y";
        struct Case {
            const char *what;
            std::string b;
            bool smallChanged;
            bool bigChanged;
        };
        const Case cases[] = {
            {"alike", storeWith("a", big), false, false},
            {"the last byte of the large module", storeWith("a", bigChanged), false, true},
            {"only the small module, which moves the large one", storeWith("abc", big), true,
             false},
            {"both", storeWith("abc", bigChanged), true, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " + c.what);
            // a.xml is always the unchanged pair; only b.xml varies.
            writeFile(station.work / "a.xml", storeWith("a", big));
            writeFile(station.work / "b.xml", c.b);
            RunResult result = store({"diff", "a.xml", "b.xml", "--exit-code"});
            EXPECT_EQ(result.exitStatus, c.smallChanged || c.bigChanged ? 1 : 0) << result.err;
            // The exit status alone could not tell which module differs, so each heading is
            // checked.
            EXPECT_EQ(result.out.find("Software module changed: small\n") != std::string::npos,
                      c.smallChanged);
            EXPECT_EQ(result.out.find("Software module changed: big\n") != std::string::npos,
                      c.bigChanged);
        }
    }
}

// Published APIs without version numbers read as 0.0 and may stand twice in a store: each one
// counts, so one of two equal entries is a difference.
TEST_F(StoreToolDiffTest, EqualPublishedApisCountOneByOne)
{
    PublishedAPISpec unversioned = {"IviFoo", "", 0, 0, false};
    // The master has IviFoo twice; the backup has it once. Entries are counted one by one, so
    // exactly one IviFoo is reported removed.
    installMaster({{unversioned, unversioned, dmm41}, {}});
    writeBackup(1, {{dmm41, unversioned}, {}}, backupTime(1));
    expectRun(store({"diff", "-1"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "Published API removed: IviFoo 0.0 ()\n\n1 difference from A to B.\n");
}

// kestrum fills gaps in the numbering, so "latest" is the newest by time, not by number.
TEST_F(StoreToolDiffTest, BackupsByNumberAndTheNewestAmongGaps)
{
    StoreSpec oldest = {{dmm41}, {}};
    StoreSpec middle = {{driver10, dmm41}, {}};
    // The numbers 3, 5, 1 are written with times 1, 2, 3, so backup 1 is the newest despite its
    // low number.
    writeBackup(3, oldest, backupTime(1));
    writeBackup(5, middle, backupTime(2));
    writeBackup(1, stationStore(), backupTime(3));
    // latest selects backup 1, which holds the master's content.
    expectRun(store({"diff", "latest"}), 0,
              header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
                  "No differences between A and B.\n");
    expectRun(store({"diff", "-3", "-5"}), 0,
              header(backupPathText(3), "backup 3", backupPathText(5), "backup 5") +
                  "Published API added: IviDriver 1.0 (IVI-C)\n\n1 difference from A to B.\n");
    // Backup 5 has no modules, and backup 1 has the master's two, which show as added.
    expectRun(store({"diff", "-5", "latest"}), 0,
              header(backupPathText(5), "backup 5", backupPathText(1), "backup 1") +
                  "Software module added: acme34\nSoftware module added: volta6\n\n"
                  "2 differences from A to B.\n");
}

TEST_F(StoreToolDiffTest, TwoStoreFiles)
{
    const std::string a = "C:\\stores\\a.xml";
    writeStore(station.host(a), olderStore());
    writeStore(station.work / "b.xml", stationStore());
    // The first path is in the station's Windows form, mapped to the host for writing. The second
    // is relative to the work folder. The listing is olderStoreDifferences with A and B swapped.
    RunResult result = store({"diff", a, "b.xml"});
    expectRun(result, 0,
              header(a, "a store file", "b.xml", "a store file") +
                  "Published API added: IviDriver 1.0 (IVI-C)\n"
                  "Published API removed: IviDmm 4.1 (IVI-COM)\n"
                  "Software module added: volta6\n"
                  "Software module removed: nova\n"
                  "Software module changed: acme34\n"
                  "  Description: \"Acme 34 multimeter (old)\" -> \"Acme 34 multimeter\"\n"
                  "  Published API reference added: IviDriver 1.0 (IVI-C)\n"
                  "  Published API reference removed: IviDmm 4.1 (IVI-COM)\n"
                  "  Data component added: Channels/Count (Integer) = 2\n"
                  "  Data component removed: Channels/Mode (Integer) = 1\n"
                  "  Data component removed: Trigger (Structure)\n"
                  "  Data component changed: Resource (String)\n"
                  "    value: \"GPIB0::23::INSTR\" -> \"GPIB0::22::INSTR\"\n"
                  "  Data component changed: Channels/Auto Zero (Boolean)\n"
                  "    type: \"String\" -> \"Boolean\"\n"
                  "    value: \"yes\" -> true\n"
                  "\n13 differences from A to B.\n");
}

TEST_F(StoreToolDiffTest, BadInputIsAClearFailure)
{
    writeBackup(1, stationStore(), backupTime(1));
    // An unclosed root element makes backup 2 fail to load.
    writeFile(backup(2), "<ConfigurationStore>");
    const std::string missing = "C:\\stores\\missing.xml";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // A missing backup is reported the same way whether it is the first operand or the second.
    const Case cases[] = {
        {{"diff", "-7"}, "there is no backup 7 of the master store in " + backupFolderPath},
        {{"diff", "-7", "-1"}, "there is no backup 7 of the master store in " + backupFolderPath},
        {{"diff", "-2"},
         "backup 2 (" + backupPathText(2) +
             ") cannot be read: " + loadError(backup(2), backupPathText(2))},
        // The reason is the system's, in its words.
        {{"diff", missing, "-1"},
         "a store file (" + missing + ") cannot be read: " +
             (stationTarget() == StationTarget::wine
                  ? "IviConfig_Deserialize: cannot open '" + missing + "': Path not found"
                  : loadError(station.host(missing), missing))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        expectFailure(store(c.arguments), c.message);
    }
    // With no backup folder left, latest has nothing to select.
    fs::remove_all(station.host(backupFolderPath));
    expectFailure(store({"diff", "latest"}),
                  "the master store has no backups in " + backupFolderPath);
}

} // namespace

namespace
{

// "master" names the master store as either operand; --exit-code makes a difference status 1.
TEST_F(StoreToolDiffTest, TheMasterByNameAndTheExitCode)
{
    // Backup 2 is the newest and holds the master's content, so latest equals the master.
    writeBackup(1, olderStore(), backupTime(1));
    writeBackup(2, stationStore(), backupTime(2));
    const std::string toBackup1 =
        header(masterStorePath, "the master store", backupPathText(1), "backup 1") +
        olderStoreDifferences + "\n13 differences from A to B.\n";
    const std::string equal =
        header(backupPathText(2), "backup 2", masterStorePath, "the master store") +
        "No differences between A and B.\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;
    };
    // --exit-code changes the status only when there are differences; with none it stays 0.
    const Case cases[] = {
        {{"diff", "master", "-1"}, 0, toBackup1},
        {{"diff", "master", "-1", "--exit-code"}, 1, toBackup1},
        {{"diff", "-1", "--exit-code"}, 1, toBackup1},
        {{"diff", "latest", "master"}, 0, equal},
        {{"diff", "latest", "master", "--exit-code"}, 0, equal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        expectRun(store(c.arguments), c.status, c.out);
    }
    RunResult json = store({"diff", "--json", "--exit-code", "master", "-1"});
    EXPECT_EQ(json.exitStatus, 1);
    EXPECT_EQ(jsonOf(json)["a"], Json({{"path", masterStorePath}, {"kind", "master"}}));
    // A file named master is ./master.
    writeStore(station.work / "master", olderStore());
    expectRun(store({"diff", "./master", "-1"}), 0,
              header("./master", "a store file", backupPathText(1), "backup 1") +
                  "No differences between A and B.\n");
    fs::remove(master());
    // With the master store removed, bare master fails with the missing-master message and does
    // not fall back to the ./master file.
    expectFailure(store({"diff", "-1", "master"}), missingMaster(masterStorePath));
}

} // namespace
