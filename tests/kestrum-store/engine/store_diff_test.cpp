// The comparison of two stores, called in process on stores described as values: what differs is
// found by identity, never by place, and each difference counts once.
#include "store_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

// The second field is always "IVI-C", so two APIs made here differ only by name and version.
PublishedApi api(const std::string &name, int32_t major, int32_t minor)
{
    return {name, "IVI-C", major, minor};
}

// A component without children; its value defaults to an empty Value.
DataComponent component(const std::string &name, const std::string &type, Value value = {})
{
    DataComponent made;
    made.name = name;
    made.type = type;
    made.value = value;
    return made;
}

// The shared starting point: three Published APIs; module acme34, which references two of them and
// holds a Channels structure (Count = 2 and Name) beside Reset; and an empty module nova2000. Each
// case changes only a copy.
StoreContent baseStore()
{
    StoreContent store;
    store.publishedApis = {api("IviDriver", 1, 0), api("IviDmm", 4, 0), api("IviScope", 3, 0)};
    SoftwareModule module;
    module.name = "acme34";
    module.properties[moduleDescription] = "Acme 34";
    module.references = {api("IviDriver", 1, 0), api("IviDmm", 4, 0)};
    DataComponent channels = component("Channels", structureType);
    channels.children = {component("Count", "Integer", integerValue(2)),
                         component("Name", "String")};
    module.components = {channels, component("Reset", "Boolean")};
    SoftwareModule other;
    other.name = "nova2000";
    store.modules = {module, other};
    return store;
}

struct DiffCase {
    const char *what;
    std::function<void(StoreContent &)> change;
    // The countDifferences result expected for this one change, the same whichever side it is on.
    long long differences;
};

// Lets gtest print a case by its description instead of by its bytes.
void PrintTo(const DiffCase &param, std::ostream *out)
{
    *out << param.what;
}

class StoreDiffTest : public testing::TestWithParam<DiffCase>
{
};

TEST_P(StoreDiffTest, CountsEachDifferenceOnce)
{
    StoreContent a = baseStore();
    StoreContent b = baseStore();
    GetParam().change(b);
    EXPECT_EQ(countDifferences(diffStores(a, b)), GetParam().differences);
    // Diffing both ways checks that the count is symmetric: what is added one way must count as
    // removed the other way.
    EXPECT_EQ(countDifferences(diffStores(b, a)), GetParam().differences) << "the other way";
}

// A new minor version of one Published API counts 2, and a swapped reference counts 2; the last
// test shows the swap as one reference added and one removed.
const DiffCase diffCases[] = {
    {"nothing", [](StoreContent &) {}, 0},
    {"every list in another order",
     [](StoreContent &s) {
         std::reverse(s.publishedApis.begin(), s.publishedApis.end());
         std::reverse(s.modules.begin(), s.modules.end());
         // After the reversal acme34 is last, so back() reaches the module with references and
         // components; after its components are reversed, back() is Channels, whose children are
         // then reversed too.
         SoftwareModule &m = s.modules.back();
         std::reverse(m.references.begin(), m.references.end());
         std::reverse(m.components.begin(), m.components.end());
         std::reverse(m.components.back().children.begin(), m.components.back().children.end());
     },
     0},
    {"a Published API of another minor version",
     [](StoreContent &s) { s.publishedApis[2].minor = 1; }, 2},
    {"a module removed", [](StoreContent &s) { s.modules.pop_back(); }, 1},
    {"a module property",
     [](StoreContent &s) { s.modules[0].properties[modulePrefix].push_back('a'); }, 1},
    {"a reference to another Published API",
     [](StoreContent &s) { s.modules[0].references[1] = api("IviScope", 3, 0); }, 2},
    {"a value deep in a structure",
     [](StoreContent &s) { s.modules[0].components[0].children[0].value = integerValue(4); }, 1},
    {"a component added to a structure",
     [](StoreContent &s) { s.modules[0].components[0].children.push_back(component("X", "Real")); },
     1},
};

std::string caseName(const testing::TestParamInfo<DiffCase> &param)
{
    // Keeps only the letters and digits of the description, since gtest test names take no spaces;
    // "a module removed" becomes amoduleremoved.
    std::string name;
    for (const char *c = param.param.what; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
    return name;
}

// Each case runs as its own test, named Changes/StoreDiffTest.CountsEachDifferenceOnce/ followed
// by the name from caseName.
INSTANTIATE_TEST_SUITE_P(Changes, StoreDiffTest, testing::ValuesIn(diffCases), caseName);

TEST(StoreDiff, NamesAComponentByItsPathAndAReferenceByWhatItPointsTo)
{
    StoreContent a = baseStore();
    StoreContent b = baseStore();
    b.modules[0].components[0].children[0].value = integerValue(4);
    b.modules[0].references[1] = api("IviScope", 3, 0);
    StoreDiff diff = diffStores(a, b);
    // Both changes are in acme34, so they arrive in a single ModuleChange.
    ASSERT_EQ(diff.modulesChanged.size(), 1u);
    const ModuleChange &change = diff.modulesChanged[0];
    EXPECT_EQ(change.name, "acme34");
    ASSERT_EQ(change.componentsChanged.size(), 1u);
    // The component is named by its path from the module, Channels then Count, and its change by
    // the key value, with 2 on side a and 4 on side b.
    EXPECT_EQ(change.componentsChanged[0].path, (std::vector<std::string>{"Channels", "Count"}));
    ASSERT_EQ(change.componentsChanged[0].changes.size(), 1u);
    EXPECT_EQ(change.componentsChanged[0].changes[0].key, "value");
    EXPECT_EQ(change.componentsChanged[0].changes[0].a.integer, 2);
    EXPECT_EQ(change.componentsChanged[0].changes[0].b.integer, 4);
    // A changed reference appears as IviScope added and IviDmm removed, not as one changed entry.
    ASSERT_EQ(change.referencesAdded.size(), 1u);
    EXPECT_EQ(change.referencesAdded[0].name, "IviScope");
    ASSERT_EQ(change.referencesRemoved.size(), 1u);
    EXPECT_EQ(change.referencesRemoved[0].name, "IviDmm");
}

} // namespace
