// Published APIs: properties, unset versions, the ALREADY_EXISTS rules, and references.
#include "library_fixture.h"

namespace
{

// The property ids of the two version numbers; the tests below pass them to the version reader and
// to the integer setter.
constexpr IviInt32 majorId = IVICONFIG_VAL_PUBLISHED_API_MAJOR_VERSION;
constexpr IviInt32 minorId = IVICONFIG_VAL_PUBLISHED_API_MINOR_VERSION;

// Reads one integer property of an entry. The value starts at -1, so a failed read that writes
// nothing returns -1 as well as failing its check, and the test goes on.
IviInt32 version(IviHandle api, IviInt32 property)
{
    IviInt32 value = -1;
    EXPECT_EQ(IviConfig_GetPublishedAPIPropertyViInt32(api, property, &value), IVICONFIG_SUCCESS);
    return value;
}

// Counts the entries of either collection the tests use: the store's Published APIs or a module's
// references.
IviInt32 apiCount(IviHandle collection)
{
    IviInt32 count = -1;
    EXPECT_EQ(IviConfig_GetPublishedAPICount(collection, &count), IVICONFIG_SUCCESS);
    return count;
}

// A new entry keeps its name and type as given, an empty type included. Both versions read 0 while
// they are unset.
TEST(PublishedApi, NewEntryHasNameTypeAndNoVersions)
{
    Store store = newStore();
    IviHandle api = createUnversionedApi(store, "IviDmm", "");
    EXPECT_EQ(apiText(api, IVICONFIG_VAL_PUBLISHED_API_NAME), "IviDmm");
    EXPECT_EQ(apiText(api, IVICONFIG_VAL_PUBLISHED_API_TYPE), "");
    EXPECT_EQ(version(api, majorId), 0);
    EXPECT_EQ(version(api, minorId), 0);
    closeStore(store);
}

// A new entry has no version numbers, so it equals no other entry: creating one of a name and
// type that the store holds already, with or without versions, always succeeds.
TEST(PublishedApi, CreatingNeverAnswersAlreadyExists)
{
    Store store = newStore();
    // Three entries of one name and type: one unversioned, one 4.1 and another unversioned. The
    // third must still be created.
    IviHandle unversioned = createUnversionedApi(store, "IviDmm", "IVI-C");
    createApi(store, "IviDmm", "IVI-C", 4, 1);
    IviHandle twin = createUnversionedApi(store, "IviDmm", "IVI-C");
    EXPECT_NE(twin, 0u);
    // The count is 3 because creating never merges an entry into an existing one of the same name
    // and type.
    EXPECT_EQ(apiCount(store.apis), 3);

    // An entry without versions is no obstacle to completing another one of its name and type.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(twin, majorId, 4), IVICONFIG_SUCCESS);
    // The twin is now 4.2, which differs from the 4.1 entry in its minor version, so no identity
    // clash arises.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(twin, minorId, 2), IVICONFIG_SUCCESS);
    // Nor is a half-versioned one: only complete entries equal each other.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(unversioned, majorId, 4), IVICONFIG_SUCCESS);
    // Setting only the major version leaves the first entry half-versioned. The count stays 3:
    // setters neither remove nor merge entries.
    EXPECT_EQ(apiCount(store.apis), 3);
    closeStore(store);
}

// The tool's import of IviDmm 4.1 into a master whose IviDmm entry has no version numbers: the
// new entry is made and completed beside the old one, and both survive a save and a load.
TEST(PublishedApi, AnEntryWithoutVersionsKeepsNoVersionFromBeingAdded)
{
    TempFolder folder;
    // The file's single entry has the id api1 and no version attributes.
    writeFile(folder / "master.xml", "<ConfigurationStore><PublishedAPIs>"
                                     "<PublishedAPI id=\"api1\" name=\"IviDmm\" type=\"IVI-C\" />"
                                     "</PublishedAPIs></ConfigurationStore>");
    Store store = loadStore(folder / "master.xml");
    // Becomes api2, a complete 4.1 beside the unversioned api1.
    createApi(store, "IviDmm", "IVI-C", 4, 1);
    // A second 4.1 is refused at the version that would complete it, which stays unset.
    IviHandle second = createUnversionedApi(store, "IviDmm", "IVI-C");
    // Setting the minor version first leaves the major unset, so the entry is not yet complete and
    // nothing is compared.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(second, minorId, 1), IVICONFIG_SUCCESS);
    // Setting the major version would make this entry 4.1, equal to api2, so the set is refused
    // and the major stays unset.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(second, majorId, 4),
              IVICONFIG_ERROR_ALREADY_EXISTS);
    saveAndClose(store, folder / "master.xml");
    // Unset versions are written as missing attributes, not as 0: api3 has only minorVersion. The
    // file loaded without a declaration gets a plain version-only one, and the root gains no
    // formatVersion.
    EXPECT_EQ(readFile(folder / "master.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<ConfigurationStore>\n"
              "  <PublishedAPIs>\n"
              "    <PublishedAPI id=\"api1\" name=\"IviDmm\" type=\"IVI-C\" />\n"
              "    <PublishedAPI id=\"api2\" name=\"IviDmm\" type=\"IVI-C\" majorVersion=\"4\" "
              "minorVersion=\"1\" />\n"
              "    <PublishedAPI id=\"api3\" name=\"IviDmm\" type=\"IVI-C\" minorVersion=\"1\" />\n"
              "  </PublishedAPIs>\n"
              "</ConfigurationStore>\n");
}

// New entries take "api" and the next number of a count that starts at 1 when the store is
// loaded and never goes back: numbers the file uses are passed over, and the number of an entry
// destroyed since is not given again, so a reference kept from before never finds a stranger.
TEST(PublishedApi, NewIdsCountOnFromTheLoad)
{
    TempFolder folder;
    // The file uses api1 and api3, so api2 is free and api3 is taken.
    writeFile(folder / "s.xml", "<ConfigurationStore><PublishedAPIs>"
                                "<PublishedAPI id=\"api1\" name=\"A\" />"
                                "<PublishedAPI id=\"api3\" name=\"C\" />"
                                "</PublishedAPIs></ConfigurationStore>");
    Store store = loadStore(folder / "s.xml");
    // The third slot receives the entry made after the destroy.
    IviHandle created[3] = {};
    // Trace: the count starts at 1. api1 is taken, so the first entry gets api2; api3 is taken, so
    // the second gets api4.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(IviConfig_CreatePublishedAPI(store.apis, "New", "", &created[i]),
                  IVICONFIG_SUCCESS);
    // Destroys api4. Its number is not reused.
    ASSERT_EQ(IviConfig_DestroyPublishedAPI(store.apis, created[1]), IVICONFIG_SUCCESS);
    // Gets api5: the count moves on from 4 and never returns to the freed number.
    ASSERT_EQ(IviConfig_CreatePublishedAPI(store.apis, "Newest", "", &created[2]),
              IVICONFIG_SUCCESS);
    saveAndClose(store, folder / "s.xml");
    // Created entries follow the loaded ones in creation order. The empty type passed at creation
    // is written as type="", while loaded entries that had no type attribute stay without one.
    EXPECT_EQ(readFile(folder / "s.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<ConfigurationStore>\n"
              "  <PublishedAPIs>\n"
              "    <PublishedAPI id=\"api1\" name=\"A\" />\n"
              "    <PublishedAPI id=\"api3\" name=\"C\" />\n"
              "    <PublishedAPI id=\"api2\" name=\"New\" type=\"\" />\n"
              "    <PublishedAPI id=\"api5\" name=\"Newest\" type=\"\" />\n"
              "  </PublishedAPIs>\n"
              "</ConfigurationStore>\n");
}

// The tool imports version 1.5 next to an existing 1.0: create, set major, set minor.
TEST(PublishedApi, VersionCollisionOnlyWhenEntryBecomesCompleteAndEqual)
{
    Store store = newStore();
    // The existing 1.0 entry that the import must not clash with.
    createApi(store, "IviScope", "IVI-C", 1, 0);

    // The import of 1.5 differs from 1.0 in its minor version, so the helper completes it without
    // a clash.
    IviHandle imported = createApi(store, "IviScope", "IVI-C", 1, 5);

    IviHandle duplicate = createUnversionedApi(store, "IviScope", "IVI-C");
    // With only the major version set the entry is incomplete, so the major version alone clashes
    // with nothing.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(duplicate, majorId, 1), IVICONFIG_SUCCESS);
    // Minor 0 would complete the entry as 1.0, equal to the existing entry, so the set is refused.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(duplicate, minorId, 0),
              IVICONFIG_ERROR_ALREADY_EXISTS);
    // The message gives the function, the name, the type and the version as major.minor.
    EXPECT_EQ(lastError(), "IviConfig_SetPublishedAPIPropertyViInt32: the Published API "
                           "'IviScope' of type 'IVI-C' version 1.0 already exists");
    EXPECT_EQ(version(duplicate, minorId), 0);
    // The refused set left the major version at 1 and the minor version as it was before.
    EXPECT_EQ(version(duplicate, majorId), 1);

    // The tool's clean-up of its half-made entry.
    EXPECT_EQ(IviConfig_DestroyPublishedAPI(store.apis, duplicate), IVICONFIG_SUCCESS);
    // Two entries remain, 1.0 and 1.5: the half-made one is gone.
    EXPECT_EQ(apiCount(store.apis), 2);

    // Changing a complete entry into another's identity is refused too, and changes nothing.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(imported, minorId, 0),
              IVICONFIG_ERROR_ALREADY_EXISTS);
    // The refused set leaves the minor version at 5.
    EXPECT_EQ(version(imported, minorId), 5);
    closeStore(store);
}

TEST(PublishedApi, WrongAccessorsAndIdsAreErrors)
{
    Store store = newStore();
    IviHandle api = createApi(store, "IviDmm", "IVI-C", 4, 1);
    // Sentinel values. The checks after the loop prove that the failing calls wrote nothing to
    // their outputs.
    IviInt32 number = 77;
    // The buffer starts with a known text for the same reason.
    char text[32] = "untouched";
    // Every status is computed in order while the array is initialised, so all the calls have run
    // before the first check.
    struct Case {
        IviStatus status;
        IviStatus expected;
    } cases[] = {
        {IviConfig_GetPublishedAPIPropertyViInt32(api, IVICONFIG_VAL_PUBLISHED_API_NAME, &number),
         IVICONFIG_ERROR_TYPE_MISMATCH},
        {IviConfig_GetPublishedAPIPropertyViString(api, majorId, sizeof text, text),
         IVICONFIG_ERROR_TYPE_MISMATCH},
        {IviConfig_SetPublishedAPIPropertyViInt32(api, IVICONFIG_VAL_PUBLISHED_API_TYPE, 3),
         IVICONFIG_ERROR_TYPE_MISMATCH},
        {IviConfig_GetPublishedAPIPropertyViInt32(api, 5, &number),
         IVICONFIG_ERROR_UNKNOWN_PROPERTY},
        {IviConfig_GetPublishedAPIPropertyViString(api, 0, sizeof text, text),
         IVICONFIG_ERROR_UNKNOWN_PROPERTY},
        {IviConfig_GetPublishedAPIPropertyViInt32(api, majorId, nullptr),
         IVICONFIG_ERROR_NULL_POINTER},
        {IviConfig_CreatePublishedAPI(store.apis, "", "IVI-C", &api),
         IVICONFIG_ERROR_INVALID_ARGUMENT},
        {IviConfig_CreatePublishedAPI(store.apis, nullptr, "IVI-C", &api),
         IVICONFIG_ERROR_NULL_POINTER},
        {IviConfig_CreatePublishedAPI(store.apis, "IviDmm", nullptr, &api),
         IVICONFIG_ERROR_NULL_POINTER},
        {IviConfig_CreatePublishedAPI(store.modules, "IviDmm", "x", &api),
         IVICONFIG_ERROR_WRONG_HANDLE_KIND},
    };
    // Compares each call's actual status with the status it should return.
    for (const Case &c : cases)
        EXPECT_EQ(c.status, c.expected);
    // Neither the failing integer reads nor the failing text reads touched their output.
    EXPECT_EQ(number, 77);
    EXPECT_STREQ(text, "untouched");
    // The failed creates passed &api as their output. The name still reads IviDmm, so the handle
    // still refers to the 4.1 entry.
    EXPECT_EQ(apiText(api, IVICONFIG_VAL_PUBLISHED_API_NAME), "IviDmm");
    // An unknown id is refused when setting as well as when getting.
    EXPECT_EQ(IviConfig_SetPublishedAPIPropertyViInt32(api, 5, 1),
              IVICONFIG_ERROR_UNKNOWN_PROPERTY);
    // The message quotes the raw property number.
    EXPECT_EQ(lastError(),
              "IviConfig_SetPublishedAPIPropertyViInt32: a Published API has no property 5");
    closeStore(store);
}

TEST(References, AreTheStoresPublishedApisAndAddingTwiceKeepsOne)
{
    Store store = newStore();
    IviHandle dmm = createApi(store, "IviDmm", "IVI-C", 4, 1);
    IviHandle scope = createApi(store, "IviScope", "IVI-COM", 3, 0);
    IviHandle module = createModule(store, "acme34");
    // The module's reference collection. It is counted and indexed like the store's own collection
    // of Published APIs.
    IviHandle references = referencesOf(module);
    EXPECT_EQ(IviConfig_AddPublishedAPIReference(references, scope), IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_AddPublishedAPIReference(references, dmm), IVICONFIG_SUCCESS);
    // Adding scope a second time succeeds, but no second reference is made.
    EXPECT_EQ(IviConfig_AddPublishedAPIReference(references, scope), IVICONFIG_SUCCESS);
    // The count is 2: the repeated add kept one reference.
    ASSERT_EQ(apiCount(references), 2);

    std::vector<std::string> seen;
    // Items are indexed from 1, so a count of 2 gives the indexes 1 and 2.
    for (IviInt32 index = 1; index <= 2; ++index) {
        IviHandle item = 0;
        ASSERT_EQ(IviConfig_GetPublishedAPIItemByIndex(references, index, &item),
                  IVICONFIG_SUCCESS);
        // Builds "name type major.minor" for each item, read through the same accessors used on
        // the store's entries.
        seen.push_back(apiText(item, IVICONFIG_VAL_PUBLISHED_API_NAME) + " " +
                       apiText(item, IVICONFIG_VAL_PUBLISHED_API_TYPE) + " " +
                       std::to_string(version(item, majorId)) + "." +
                       std::to_string(version(item, minorId)));
    }
    // Scope comes first: the order is that of the first add, and the repeated add did not move it.
    EXPECT_EQ(seen, (std::vector<std::string>{"IviScope IVI-COM 3.0", "IviDmm IVI-C 4.1"}));
    closeStore(store);
}

TEST(References, RefuseAPublishedApiOfAnotherConfiguration)
{
    Store mine = newStore();
    Store other = newStore();
    // The entry belongs to a second, separate store.
    IviHandle foreign = createApi(other, "IviDmm", "IVI-C", 4, 1);
    IviHandle module = createModule(mine, "acme34");
    IviHandle references = referencesOf(module);
    // A module may only refer to Published APIs of its own configuration.
    EXPECT_EQ(IviConfig_AddPublishedAPIReference(references, foreign),
              IVICONFIG_ERROR_OTHER_CONFIGURATION);
    // The refused add leaves the reference collection empty.
    EXPECT_EQ(apiCount(references), 0);
    closeStore(mine);
    closeStore(other);
}

TEST(References, DestroyOnTheModuleRemovesOnlyTheReference)
{
    Store store = newStore();
    IviHandle api = createApi(store, "IviDmm", "IVI-C", 4, 1);
    IviHandle module = createModule(store, "acme34");
    IviHandle references = referencesOf(module);
    ASSERT_EQ(IviConfig_AddPublishedAPIReference(references, api), IVICONFIG_SUCCESS);

    // Destroying through the store's collection is refused while a module refers to the entry.
    EXPECT_EQ(IviConfig_DestroyPublishedAPI(store.apis, api), IVICONFIG_ERROR_IN_USE);
    // The message names the entry by name, type and version and gives the referring module's name.
    EXPECT_EQ(lastError(), "IviConfig_DestroyPublishedAPI: the Published API 'IviDmm' of type "
                           "'IVI-C' version 4.1 is referred to by the software module 'acme34'");
    EXPECT_EQ(apiCount(store.apis), 1);

    // Destroying through the reference collection removes only that reference.
    EXPECT_EQ(IviConfig_DestroyPublishedAPI(references, api), IVICONFIG_SUCCESS);
    EXPECT_EQ(apiCount(references), 0);
    // The entry itself is still in the store.
    EXPECT_EQ(apiCount(store.apis), 1);
    // A second destroy through the references finds nothing to remove.
    EXPECT_EQ(IviConfig_DestroyPublishedAPI(references, api), IVICONFIG_ERROR_NOT_IN_COLLECTION);

    // No reference is left, so the entry itself can now be destroyed.
    EXPECT_EQ(IviConfig_DestroyPublishedAPI(store.apis, api), IVICONFIG_SUCCESS);
    EXPECT_EQ(apiCount(store.apis), 0);
    IviInt32 major = 0;
    EXPECT_EQ(IviConfig_GetPublishedAPIPropertyViInt32(api, majorId, &major),
              IVICONFIG_ERROR_INVALID_HANDLE); // the handle died with the entry
    closeStore(store);
}

TEST(References, SurviveSaveAndLoad)
{
    TempFolder folder;
    Store store = newStore();
    // This entry gets no reference, so the reloaded reference must resolve to scope and not to
    // just any entry.
    createApi(store, "IviDmm", "IVI-C", 4, 1);
    IviHandle scope = createApi(store, "IviScope", "IVI-C", 3, 2);
    IviHandle module = createModule(store, "acme34");
    IviHandle references = referencesOf(module);
    ASSERT_EQ(IviConfig_AddPublishedAPIReference(references, scope), IVICONFIG_SUCCESS);
    saveAndClose(store, folder / "s.xml");

    Store loaded = loadStore(folder / "s.xml");
    // The module is found again by its name in the reloaded store.
    IviHandle loadedRefs = referencesOf(moduleNamed(loaded, "acme34"));
    ASSERT_EQ(apiCount(loadedRefs), 1);
    IviHandle item = 0;
    ASSERT_EQ(IviConfig_GetPublishedAPIItemByIndex(loadedRefs, 1, &item), IVICONFIG_SUCCESS);
    EXPECT_EQ(apiText(item, IVICONFIG_VAL_PUBLISHED_API_NAME), "IviScope");
    // Minor 2 tells the scope entry from the 4.1 entry.
    EXPECT_EQ(version(item, minorId), 2);
    closeStore(loaded);
}

} // namespace
