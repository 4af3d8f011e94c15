// Handles: fresh values, disposal, wrong kinds, and handles whose item or configuration is gone.
#include "library_fixture.h"

#include <set>

namespace
{

TEST(Handles, EveryOutHandleIsFreshAndNeverZero)
{
    // Handles to the same item, and to the same collection, are new each time and never zero.
    Store store = newStore();
    IviHandle module = createModule(store, "m");
    std::set<IviHandle> seen{store.config, store.modules, store.apis, module};
    for (int i = 0; i < 3; ++i) {
        IviHandle again = 0;
        // With one module in the store, index 1 reaches it on every pass.
        ASSERT_EQ(IviConfig_GetSoftwareModuleItemByIndex(store.modules, 1, &again),
                  IVICONFIG_SUCCESS);
        // insert reports false when the value was seen before, so any reused handle fails here.
        EXPECT_TRUE(seen.insert(again).second);
        // Each handle is disposed at once, so a library that recycled freed values would hand the
        // same one back on the next pass.
        ASSERT_EQ(IviConfig_DisposeHandle(again), IVICONFIG_SUCCESS);
    }
    IviHandle collection = 0;
    ASSERT_EQ(IviConfig_GetConfigStoreSoftwareModuleCollection(store.config, &collection),
              IVICONFIG_SUCCESS);
    // A second handle to the store's module collection is also new.
    EXPECT_TRUE(seen.insert(collection).second);
    EXPECT_EQ(seen.count(0), 0u);
    closeStore(store);
}

TEST(Handles, DisposeAndCloseOfZeroOrUnknownHandlesDoNoHarm)
{
    Store store = newStore();
    IviHandle module = createModule(store, "m");
    // Zero is accepted as a handle that does nothing.
    EXPECT_EQ(IviConfig_DisposeHandle(0), IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_Close(0), IVICONFIG_SUCCESS);
    // A value never handed out is invalid; the message prints it in decimal, 4294967280.
    EXPECT_EQ(IviConfig_DisposeHandle(0xFFFFFFF0u), IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_Close(0xFFFFFFF0u), IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(lastError(), "IviConfig_Close: handle 4294967280 was never handed out");

    // A handle of the wrong kind is refused for both dispose and close.
    EXPECT_EQ(IviConfig_DisposeHandle(store.config), IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(IviConfig_Close(module), IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(lastError(), "IviConfig_Close: handle " + std::to_string(module) +
                               " is a software module, not a configuration");
    // Both were refused without effect.
    EXPECT_EQ(moduleText(module, IVICONFIG_VAL_CONFIG_COMPONENT_NAME), "m");
    EXPECT_NE(moduleNamed(store, "m"), 0u);

    // Disposing twice fails the second time; the module itself stays.
    EXPECT_EQ(IviConfig_DisposeHandle(module), IVICONFIG_SUCCESS);
    EXPECT_EQ(IviConfig_DisposeHandle(module), IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_NE(moduleNamed(store, "m"), 0u); // disposing a handle keeps its item
    closeStore(store);
}

TEST(Handles, WrongKindsAreRefused)
{
    Store store = newStore();
    IviHandle module = createModule(store, "m");
    IviHandle components = componentsOf(module);
    IviInt32 count = 0;
    char text[32];
    IviHandle out = 0;
    // Each call is given a handle of another kind, and each refusal's message names the kind it
    // got and the kind it needed.
    EXPECT_EQ(IviConfig_GetSoftwareModuleCount(components, &count),
              IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(IviConfig_GetDataComponentCount(store.modules, &count),
              IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViString(module, 1, sizeof text, text),
              IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(IviConfig_CreateSoftwareModule(store.config, "x", &out),
              IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(IviConfig_Serialize(module, "x.xml"), IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(lastError(), "IviConfig_Serialize: handle " + std::to_string(module) +
                               " is a software module, not a configuration");
    EXPECT_EQ(IviConfig_GetConfigComponentDataComponentCollection(components, &out),
              IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(IviConfig_GetPublishedAPICount(components, &count),
              IVICONFIG_ERROR_WRONG_HANDLE_KIND);
    EXPECT_EQ(lastError(), "IviConfig_GetPublishedAPICount: handle " + std::to_string(components) +
                               " is a data component collection, not a Published API collection "
                               "or a Published API reference collection");
    closeStore(store);
}

// Every call with a dead handle fails cleanly; under the sanitizers a use-after-free would show.
void expectDead(IviHandle handle)
{
    // All five calls expect INVALID_HANDLE, never WRONG_HANDLE_KIND, even where the handle's kind
    // would not fit, so validity is checked before kind. lastError comes from the last call.
    char text[32];
    IviInt32 number = 0;
    IviHandle out = 0;
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViString(handle, 1, sizeof text, text),
              IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_GetSoftwareModulePropertyViString(handle, 1, sizeof text, text),
              IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_GetDataComponentCount(handle, &number), IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_CreateDataComponent(handle, 1, "x", &out), IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_SetDataComponentPropertyViInt32(handle, 3, 1),
              IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(lastError(), "IviConfig_SetDataComponentPropertyViInt32: handle " +
                               std::to_string(handle) +
                               " is no longer valid: it was disposed, its item was destroyed, or "
                               "its configuration was closed or reloaded");
}

TEST(Handles, EverythingInsideADestroyedModuleDies)
{
    Store store = newStore();
    IviHandle module = createModule(store, "m");
    IviHandle components = componentsOf(module);
    IviHandle structure = createStructure(components, "S", IVICONFIG_VAL_TYPE_INTEGER, "first");
    IviHandle inner = componentsOf(structure);
    IviHandle first = componentNamed(inner, "first");
    IviHandle references = referencesOf(module);
    IviHandle survivor = createModule(store, "other");

    // Destroying the module invalidates every handle inside it, nested structures and the
    // references collection included; the other module is untouched.
    ASSERT_EQ(IviConfig_DestroySoftwareModule(store.modules, module), IVICONFIG_SUCCESS);
    for (IviHandle dead : {module, components, structure, inner, first, references})
        expectDead(dead);
    EXPECT_EQ(moduleText(survivor, IVICONFIG_VAL_CONFIG_COMPONENT_NAME), "other");
    closeStore(store);
}

TEST(Handles, DestroyingAStructureKillsOnlyItsSubtree)
{
    Store store = newStore();
    IviHandle components = componentsOf(createModule(store, "m"));
    IviHandle keep = createComponent(components, IVICONFIG_VAL_TYPE_STRING, "keep");
    IviHandle structure = createStructure(components, "S", IVICONFIG_VAL_TYPE_INTEGER, "first");
    IviHandle inner = componentsOf(structure);
    IviHandle first = componentNamed(inner, "first");
    IviHandle nested = createStructure(inner, "N", IVICONFIG_VAL_TYPE_REAL, "deep");

    // The tool's pattern: destroy the placeholder first component after copying.
    ASSERT_EQ(IviConfig_DestroyDataComponent(inner, first), IVICONFIG_SUCCESS);
    // The structure's first component is destroyed while the nested structure beside it stays
    // valid.
    expectDead(first);
    EXPECT_EQ(componentText(nested, IVICONFIG_VAL_DATA_COMPONENT_NAME), "N");

    // Destroying the structure invalidates its inner collection and everything nested in it; the
    // sibling "keep" remains, so the count drops to 1.
    ASSERT_EQ(IviConfig_DestroyDataComponent(components, structure), IVICONFIG_SUCCESS);
    for (IviHandle dead : {structure, inner, nested})
        expectDead(dead);
    EXPECT_EQ(componentText(keep, IVICONFIG_VAL_DATA_COMPONENT_NAME), "keep");
    EXPECT_EQ(componentCount(components), 1);
    closeStore(store);
}

TEST(Handles, CloseAndReloadInvalidateItemHandles)
{
    TempFolder folder;
    Store store = newStore();
    IviHandle module = createModule(store, "m");
    IviHandle components = componentsOf(module);
    // Reloading the same configuration invalidates item handles taken before the reload, even
    // though the file holds the same module.
    ASSERT_EQ(IviConfig_Serialize(store.config, (folder / "s.xml").c_str()), IVICONFIG_SUCCESS);
    ASSERT_EQ(IviConfig_Deserialize(store.config, (folder / "s.xml").c_str()), IVICONFIG_SUCCESS);
    expectDead(module);
    expectDead(components);
    // The store's own collections stay usable and see the loaded content.
    IviHandle reloaded = moduleNamed(store, "m");

    // After closing, the store's collection handles and the configuration handle are dead as well,
    // and a second close is refused.
    closeStore(store);
    for (IviHandle dead : {reloaded, store.modules, store.apis})
        expectDead(dead);
    IviInt32 count = 0;
    EXPECT_EQ(IviConfig_GetSoftwareModuleCount(store.modules, &count),
              IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_Serialize(store.config, (folder / "s.xml").c_str()),
              IVICONFIG_ERROR_INVALID_HANDLE);
    EXPECT_EQ(IviConfig_Close(store.config), IVICONFIG_ERROR_INVALID_HANDLE);
}

TEST(Handles, TwoConfigurationsAreIndependent)
{
    // Each configuration keeps its own items: a description set in one is not seen in the other,
    // and closing one leaves the other usable.
    Store one = newStore();
    Store two = newStore();
    createModule(one, "same");
    createModule(two, "same");
    IviHandle oneModule = moduleNamed(one, "same");
    ASSERT_EQ(IviConfig_SetSoftwareModulePropertyViString(
                  oneModule, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION, "first"),
              IVICONFIG_SUCCESS);
    closeStore(one);
    IviHandle twoModule = moduleNamed(two, "same");
    EXPECT_EQ(moduleText(twoModule, IVICONFIG_VAL_CONFIG_COMPONENT_DESCRIPTION), "");
    expectDead(oneModule);
    closeStore(two);
}

} // namespace

namespace
{

// Each handle to an item stands in the item's list; disposing one moves another into its place.
TEST(Handles, ManyHandlesToOneItemDisposedInAnyOrderLeaveTheOthersWorking)
{
    // 1000 handles to one module are taken before any is disposed.
    Store store = newStore();
    IviHandle module = createModule(store, "m");
    std::vector<IviHandle> handles;
    for (int i = 0; i < 1000; ++i) {
        IviHandle again = 0;
        ASSERT_EQ(IviConfig_GetSoftwareModuleItemByName(store.modules, "m", &again),
                  IVICONFIG_SUCCESS);
        handles.push_back(again);
    }
    // The first, the last, then every third from the middle outwards.
    std::vector<IviHandle> disposed = {handles.front(), handles.back()};
    // 500 to 998 in steps of 3 gives 167 handles, and 499 down to 1 gives another 167. With the
    // first and the last, 336 are disposed and 664 are kept.
    for (int i = 500; i < 999; i += 3)
        disposed.push_back(handles[i]);
    for (int i = 499; i > 0; i -= 3)
        disposed.push_back(handles[i]);
    for (IviHandle handle : disposed)
        ASSERT_EQ(IviConfig_DisposeHandle(handle), IVICONFIG_SUCCESS);

    // A disposed handle fails a second dispose; every kept handle still reads the module's name.
    std::set<IviHandle> gone(disposed.begin(), disposed.end());
    for (IviHandle handle : handles) {
        if (gone.count(handle) != 0) {
            EXPECT_EQ(IviConfig_DisposeHandle(handle), IVICONFIG_ERROR_INVALID_HANDLE);
            continue;
        }
        EXPECT_EQ(moduleText(handle, IVICONFIG_VAL_CONFIG_COMPONENT_NAME), "m");
    }
    // Destroying the module still reaches every handle that was kept.
    ASSERT_EQ(IviConfig_DestroySoftwareModule(store.modules, module), IVICONFIG_SUCCESS);
    // After the module is destroyed, every one of the 1000 handles is invalid, the kept ones
    // included.
    for (IviHandle handle : handles)
        EXPECT_EQ(IviConfig_DisposeHandle(handle), IVICONFIG_ERROR_INVALID_HANDLE);
    closeStore(store);
}

} // namespace
