// Collections: order, index and name look-up, software module properties and names.
#include "library_fixture.h"

namespace
{

// Collects a store's module names in index order, walking indexes 1 through the count because item
// look-up by index is one-based; a failing call is reported through EXPECT_EQ without stopping the
// walk.
std::vector<std::string> moduleNames(const Store &store)
{
    IviInt32 count = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleCount(store.modules, &count), IVICONFIG_SUCCESS);
    std::vector<std::string> names;
    for (IviInt32 index = 1; index <= count; ++index) {
        IviHandle module = 0;
        EXPECT_EQ(IviConfig_GetSoftwareModuleItemByIndex(store.modules, index, &module),
                  IVICONFIG_SUCCESS);
        names.push_back(moduleText(module, IVICONFIG_VAL_CONFIG_COMPONENT_NAME));
    }
    return names;
}

TEST(Collections, KeepCreationOrderThroughSaveAndLoad)
{
    TempFolder folder;
    Store store = newStore();
    for (const char *name : {"zeta", "alpha", "Mid", "beta"})
        createModule(store, name);
    // Removing "alpha" from the middle checks that the remaining modules close the gap without
    // being reordered, and that "last" is appended at the end instead of filling the freed slot.
    IviHandle doomed = moduleNamed(store, "alpha");
    ASSERT_EQ(IviConfig_DestroySoftwareModule(store.modules, doomed), IVICONFIG_SUCCESS);
    createModule(store, "last");
    // The expected order is creation order, not name order: "Mid", with its capital, stays third.
    std::vector<std::string> expected{"zeta", "Mid", "beta", "last"};
    EXPECT_EQ(moduleNames(store), expected);
    saveAndClose(store, folder / "s.xml");

    // The same order must survive the round trip through the file written by saveAndClose.
    Store loaded = loadStore(folder / "s.xml");
    EXPECT_EQ(moduleNames(loaded), expected);
    closeStore(loaded);
}

TEST(Collections, IndexOutsideOneToCountIsAnErrorThatLeavesTheOutHandle)
{
    Store store = newStore();
    createModule(store, "a");
    createModule(store, "b");
    // The cases are zero, a negative index, one past the count of two, and the largest IviInt32
    // value; each must fail and leave item at its sentinel 999.
    for (IviInt32 index : {0, -1, 3, 2147483647}) {
        IviHandle item = 999;
        EXPECT_EQ(IviConfig_GetSoftwareModuleItemByIndex(store.modules, index, &item),
                  IVICONFIG_ERROR_INDEX_OUT_OF_RANGE)
            << index;
        EXPECT_EQ(item, 999u);
    }
    // Only the error from the last failing call is checked, so its message must name the index and
    // the valid range 1..2.
    EXPECT_EQ(lastError(), "IviConfig_GetSoftwareModuleItemByIndex: index 2147483647 is outside "
                           "1..2");
    closeStore(store);
}

TEST(Collections, NameLookUpIsExactAndCaseSensitive)
{
    Store store = newStore();
    IviHandle module = createModule(store, "Acme34");
    IviHandle components = componentsOf(module);
    createComponent(components, IVICONFIG_VAL_TYPE_STRING, "Address");
    // The misses differ from the real name by case, a trailing space, a missing last character,
    // and emptiness; because "" comes last, the final error message shows empty quotes.
    for (const char *miss : {"acme34", "Acme34 ", "Acme3", ""}) {
        IviHandle item = 4242;
        EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, miss, &item),
                  IVICONFIG_ERROR_NOT_FOUND);
        EXPECT_EQ(item, 4242u);
    }
    EXPECT_EQ(lastError(), "IviConfig_GetSoftwareModuleItemByName: no software module named ''");
    IviHandle item = 4242;
    // Data component look-up follows the same exact, case-sensitive rule as module look-up.
    EXPECT_EQ(IviConfig_GetDataComponentItemByName(components, "address", &item),
              IVICONFIG_ERROR_NOT_FOUND);
    EXPECT_EQ(item, 4242u);
    EXPECT_EQ(lastError(),
              "IviConfig_GetDataComponentItemByName: no data component named 'address'");
    // The exact name still resolves, so the misses above cannot come from a look-up that fails for
    // every name.
    EXPECT_NE(moduleNamed(store, "Acme34"), 0u);
    closeStore(store);
}

TEST(SoftwareModule, NamesAreUniqueNonEmptyAndRenamable)
{
    Store store = newStore();
    IviHandle first = createModule(store, "one");
    createModule(store, "two");
    // The sentinel 5 shows that a refused create leaves the out handle unchanged.
    IviHandle out = 5;
    EXPECT_EQ(IviConfig_CreateSoftwareModule(store.modules, "two", &out),
              IVICONFIG_ERROR_DUPLICATE_NAME);
    EXPECT_EQ(lastError(),
              "IviConfig_CreateSoftwareModule: a software module named 'two' already exists");
    EXPECT_EQ(out, 5u);
    EXPECT_EQ(IviConfig_CreateSoftwareModule(store.modules, "", &out),
              IVICONFIG_ERROR_INVALID_ARGUMENT);
    // Renaming a module to another module's name is refused with the same error as creating a
    // duplicate.
    EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(
                  first, IVICONFIG_VAL_CONFIG_COMPONENT_NAME, "two"),
              IVICONFIG_ERROR_DUPLICATE_NAME);
    EXPECT_EQ(
        IviConfig_SetSoftwareModulePropertyViString(first, IVICONFIG_VAL_CONFIG_COMPONENT_NAME, ""),
        IVICONFIG_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(
                  first, IVICONFIG_VAL_CONFIG_COMPONENT_NAME, "renamed"),
              IVICONFIG_SUCCESS);
    EXPECT_EQ(moduleNames(store), (std::vector<std::string>{"renamed", "two"}));
    IviHandle item = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, "one", &item),
              IVICONFIG_ERROR_NOT_FOUND);
    EXPECT_NE(moduleNamed(store, "renamed"), 0u);
    // The old name is free again.
    createModule(store, "one");
    closeStore(store);
}

TEST(SoftwareModule, TextPropertiesReadBackAndUnsetReadsEmpty)
{
    Store store = newStore();
    IviHandle module = createModule(store, "acme34");
    // Each of these text properties must read as empty before it is ever set.
    const IviInt32 ids[] = {IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION,
                            IVICONFIG_VAL_SW_MODULE_PREFIX,
                            IVICONFIG_VAL_SW_MODULE_PROGID,
                            IVICONFIG_VAL_SW_MODULE_SUPPORTED_INSTR_MODELS,
                            IVICONFIG_VAL_SW_MODULE_PATH_32,
                            IVICONFIG_VAL_SW_MODULE_PATH_64,
                            IVICONFIG_VAL_SW_MODULE_ASMBLY_QLFD_CLASS_NAME};
    for (IviInt32 id : ids)
        EXPECT_EQ(moduleText(module, id), "") << id;
    for (IviInt32 id : ids) {
        // Each value embeds its property id, so a mix-up between two properties shows as a
        // mismatch on read-back.
        std::string value = "value of " + std::to_string(id);
        EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, id, value.c_str()),
                  IVICONFIG_SUCCESS);
    }
    for (IviInt32 id : ids)
        EXPECT_EQ(moduleText(module, id), "value of " + std::to_string(id));

    // The buffer is preset to "untouched" so that a refused get can be seen to write nothing into
    // it.
    char text[16] = "untouched";
    // The last error names property 10 because the set call of the final loop pass is the last
    // call that fails.
    for (IviInt32 unknown : {0, 3, 10}) {
        EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(module, unknown, sizeof text, text),
                  IVICONFIG_ERROR_UNKNOWN_PROPERTY);
        EXPECT_EQ(IviConfig_SetSoftwareModulePropertyViString(module, unknown, "x"),
                  IVICONFIG_ERROR_UNKNOWN_PROPERTY);
    }
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(lastError(), "IviConfig_SetSoftwareModulePropertyViString: a software module has no "
                           "property 10");
    closeStore(store);
}

TEST(Collections, ItemsNotInTheGivenCollectionAreRefused)
{
    // Both stores get a module named "a", so membership has to be decided by the handle rather
    // than by the name.
    Store store = newStore();
    Store other = newStore();
    IviHandle module = createModule(store, "a");
    IviHandle otherModule = createModule(other, "a");
    IviHandle structure = 0;
    ASSERT_EQ(IviConfig_CreateStructure(componentsOf(module), "S", IVICONFIG_VAL_TYPE_INTEGER,
                                        "inner", &structure),
              IVICONFIG_SUCCESS);
    // The inner component belongs to the structure's component collection, not the module's, so
    // destroying it through the module's collection is refused even though both are in one store.
    IviHandle inner = componentNamed(componentsOf(structure), "inner");

    EXPECT_EQ(IviConfig_DestroySoftwareModule(store.modules, otherModule),
              IVICONFIG_ERROR_NOT_IN_COLLECTION);
    EXPECT_EQ(IviConfig_DestroyDataComponent(componentsOf(module), inner),
              IVICONFIG_ERROR_NOT_IN_COLLECTION);
    EXPECT_EQ(lastError(), "IviConfig_DestroyDataComponent: the data component 'inner' is not in "
                           "the collection given");
    EXPECT_EQ(IviConfig_DestroySoftwareModule(other.modules, module),
              IVICONFIG_ERROR_NOT_IN_COLLECTION);
    // The refused destroy calls must leave both modules in place.
    EXPECT_NE(moduleNamed(store, "a"), 0u);
    EXPECT_NE(moduleNamed(other, "a"), 0u);
    closeStore(store);
    closeStore(other);
}

} // namespace
