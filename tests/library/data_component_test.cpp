// Data components: types, values, the other properties, structures and their depth.
#include "library_fixture.h"

#include <cmath>

namespace
{

// The four statuses one component gives to the String, Int32, Boolean and Real64 accessors of its
// value property, in that order. The test compares it field by field with a table of expected
// statuses.
struct Probe {
    IviStatus asString;
    IviStatus asInt32;
    IviStatus asBoolean;
    IviStatus asReal64;
};

// Tries every accessor on the value property, reading and then writing back what was read.
Probe probeValue(IviHandle component, bool write)
{
    // All eight calls below target the value property. What they read is thrown away; only the
    // statuses are returned.
    constexpr IviInt32 value = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    char text[64] = "";
    IviInt32 number = 0;
    IviBoolean flag = 0;
    IviReal64 real = 0;
    // With write set, each setter gets a fixed constant of its own type and no getter runs. The
    // read pass and the write pass are therefore two separate calls of this function.
    if (write)
        return {IviConfig_SetDataComponentPropertyViString(component, value, "x"),
                IviConfig_SetDataComponentPropertyViInt32(component, value, 3),
                IviConfig_SetDataComponentPropertyViBoolean(component, value, 1),
                IviConfig_SetDataComponentPropertyViReal64(component, value, 2.5)};
    // The elements of a braced initializer are evaluated left to right, so the getters run in
    // field order: String, Int32, Boolean, then Real64.
    return {IviConfig_GetDataComponentPropertyViString(component, value, sizeof text, text),
            IviConfig_GetDataComponentPropertyViInt32(component, value, &number),
            IviConfig_GetDataComponentPropertyViBoolean(component, value, &flag),
            IviConfig_GetDataComponentPropertyViReal64(component, value, &real)};
}

// Short names for the two statuses the expectation table uses.
constexpr IviStatus ok = IVICONFIG_SUCCESS;
constexpr IviStatus bad = IVICONFIG_ERROR_TYPE_MISMATCH;

// Each typed component accepts only the accessor of its own type, for both reading and writing. A
// structure accepts none of the four accessors for its value.
TEST(DataComponent, ValueAccessMatchesTheTypeOnly)
{
    Store store = newStore();
    IviHandle components = componentsOf(createModule(store, "m"));
    IviHandle structure = 0;
    // ASSERT ends the test here if this fails, since the last case of the table uses the
    // structure's handle.
    ASSERT_EQ(
        IviConfig_CreateStructure(components, "S", IVICONFIG_VAL_TYPE_STRING, "first", &structure),
        ok);
    // Pairs a component with the statuses expected from all four accessors. The row for a String
    // component, for example, expects ok only in the asString field.
    struct Case {
        IviHandle component;
        Probe expected;
    } cases[] = {
        {createComponent(components, IVICONFIG_VAL_TYPE_STRING, "s"), {ok, bad, bad, bad}},
        {createComponent(components, IVICONFIG_VAL_TYPE_INTEGER, "i"), {bad, ok, bad, bad}},
        {createComponent(components, IVICONFIG_VAL_TYPE_BOOLEAN, "b"), {bad, bad, ok, bad}},
        {createComponent(components, IVICONFIG_VAL_TYPE_REAL, "r"), {bad, bad, bad, ok}},
        {structure, {bad, bad, bad, bad}},
    };
    // Each case is probed twice, reading (false) before writing (true), so the reads meet the
    // component's default value.
    for (const Case &c : cases) {
        std::string name = componentText(c.component, IVICONFIG_VAL_DATA_COMPONENT_NAME);
        for (bool write : {false, true}) {
            Probe got = probeValue(c.component, write);
            // The name and the write flag, which streams as 0 or 1, identify the failing case and
            // pass.
            EXPECT_EQ(got.asString, c.expected.asString) << name << write;
            EXPECT_EQ(got.asInt32, c.expected.asInt32) << name << write;
            EXPECT_EQ(got.asBoolean, c.expected.asBoolean) << name << write;
            EXPECT_EQ(got.asReal64, c.expected.asReal64) << name << write;
        }
    }
    // cases[1] is the Integer component 'i'. This one mismatch is repeated on its own so that
    // lastError holds its message and no later probe's.
    IviReal64 real = 0;
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViReal64(cases[1].component,
                                                         IVICONFIG_VAL_DATA_COMPONENT_VALUE, &real),
              bad);
    // The message names the function, the component, its type text, the C type stored and the C
    // type asked for.
    EXPECT_EQ(lastError(), "IviConfig_GetDataComponentPropertyViReal64: the value of the data "
                           "component 'i' (type 'Integer') is a ViInt32, not a ViReal64");
    closeStore(store);
}

// A new component reports its type as text, and its value starts empty or zero.
TEST(DataComponent, NewComponentsHaveTheirTypeTextAndDefaultValue)
{
    Store store = newStore();
    IviHandle components = componentsOf(createModule(store, "m"));
    IviHandle s = createComponent(components, IVICONFIG_VAL_TYPE_STRING, "s");
    IviHandle i = createComponent(components, IVICONFIG_VAL_TYPE_INTEGER, "i");
    IviHandle b = createComponent(components, IVICONFIG_VAL_TYPE_BOOLEAN, "b");
    IviHandle r = createComponent(components, IVICONFIG_VAL_TYPE_REAL, "r");
    constexpr IviInt32 type = IVICONFIG_VAL_DATA_COMPONENT_TYPE;
    constexpr IviInt32 value = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    EXPECT_EQ(componentText(s, type), "String");
    EXPECT_EQ(componentText(i, type), "Integer");
    EXPECT_EQ(componentText(b, type), "Boolean");
    EXPECT_EQ(componentText(r, type), "Real");
    // A String component's value starts as the empty string.
    EXPECT_EQ(componentText(s, value), "");
    // The out values are seeded with non-zero values, so the checks below prove that each getter
    // wrote 0 rather than leaving its output alone.
    IviInt32 number = -1;
    IviBoolean flag = 7;
    IviReal64 real = -1;
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViInt32(i, value, &number), ok);
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViBoolean(b, value, &flag), ok);
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViReal64(r, value, &real), ok);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(real, 0.0);
    // -0.0 == 0.0 is true, so only signbit shows that the default is positive zero.
    EXPECT_FALSE(std::signbit(real));

    // Per the message below, only type numbers 1 to 4 are accepted; this loop tries one value
    // below that range, one above it and a negative one.
    for (IviInt32 badType : {0, 5, -1}) {
        // 31 is a sentinel; a refused create must leave the out handle unchanged.
        IviHandle out = 31;
        EXPECT_EQ(IviConfig_CreateDataComponent(components, badType, "x", &out),
                  IVICONFIG_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(out, 31u);
    }
    // lastError keeps only the latest failure, here from the last loop value, -1.
    EXPECT_EQ(lastError(), "IviConfig_CreateDataComponent: the type number -1 is not 1 to 4");
    closeStore(store);
}

// Booleans are normalised: 1, 2 and 0xFFFF all read back as 1.
TEST(DataComponent, AnyNonZeroBooleanStoresTrueAndReadsOne)
{
    Store store = newStore();
    IviHandle b =
        createComponent(componentsOf(createModule(store, "m")), IVICONFIG_VAL_TYPE_BOOLEAN, "b");
    for (IviBoolean written : {IviBoolean(1), IviBoolean(2), IviBoolean(0xFFFF)}) {
        ASSERT_EQ(IviConfig_SetDataComponentPropertyViBoolean(b, IVICONFIG_VAL_DATA_COMPONENT_VALUE,
                                                              written),
                  ok);
        // read is reset on each pass so that a value left from the previous pass cannot satisfy
        // the check.
        IviBoolean read = 0;
        ASSERT_EQ(IviConfig_GetDataComponentPropertyViBoolean(b, IVICONFIG_VAL_DATA_COMPONENT_VALUE,
                                                              &read),
                  ok);
        EXPECT_EQ(read, 1);
    }
    closeStore(store);
}

TEST(DataComponent, OtherPropertiesHaveTheirOwnKinds)
{
    Store store = newStore();
    IviHandle c =
        createComponent(componentsOf(createModule(store, "m")), IVICONFIG_VAL_TYPE_STRING, "c");
    // These four properties hold text. Each starts empty, keeps what is written, and refuses an
    // Int32 write with a type mismatch.
    for (IviInt32 id :
         {IVICONFIG_VAL_DATA_COMPONENT_DESCRIPTION, IVICONFIG_VAL_DATA_COMPONENT_HELP_FILE_PATH,
          IVICONFIG_VAL_DATA_COMPONENT_SW_MODULE_KEY,
          IVICONFIG_VAL_DATA_COMPONENT_USED_IN_SESSION}) {
        EXPECT_EQ(componentText(c, id), "");
        // The id goes into the text so that each property gets distinct text, and a value stored
        // under the wrong id would show up in the check.
        std::string text = "text " + std::to_string(id);
        EXPECT_EQ(IviConfig_SetDataComponentPropertyViString(c, id, text.c_str()), ok);
        EXPECT_EQ(componentText(c, id), text);
        EXPECT_EQ(IviConfig_SetDataComponentPropertyViInt32(c, id, 1), bad);
    }
    // The help context id is an Int32 that starts at 0; the seed of 5 proves the getter wrote it.
    // A negative value such as -42 is stored as given.
    IviInt32 help = 5;
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViInt32(
                  c, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, &help),
              ok);
    EXPECT_EQ(help, 0);
    EXPECT_EQ(IviConfig_SetDataComponentPropertyViInt32(
                  c, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, -42),
              ok);
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViInt32(
                  c, IVICONFIG_VAL_DATA_COMPONENT_HELP_CONTEXT_ID, &help),
              ok);
    EXPECT_EQ(help, -42);
    // The read-only flag is a Boolean that starts at 0; the seed of 1 proves the getter wrote it.
    IviBoolean readOnly = 1;
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViBoolean(c, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY,
                                                          &readOnly),
              ok);
    EXPECT_EQ(readOnly, 0);
    EXPECT_EQ(
        IviConfig_SetDataComponentPropertyViBoolean(c, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY, 1),
        ok);
    EXPECT_EQ(IviConfig_GetDataComponentPropertyViBoolean(c, IVICONFIG_VAL_DATA_COMPONENT_READ_ONLY,
                                                          &readOnly),
              ok);
    EXPECT_EQ(readOnly, 1);

    // The type property cannot be set at all: the write is refused and the type stays "String".
    EXPECT_EQ(
        IviConfig_SetDataComponentPropertyViString(c, IVICONFIG_VAL_DATA_COMPONENT_TYPE, "Integer"),
        IVICONFIG_ERROR_READ_ONLY_PROPERTY);
    EXPECT_EQ(componentText(c, IVICONFIG_VAL_DATA_COMPONENT_TYPE), "String");
    // Ids 0 and 10 name no property, so the loop leaves the message for 10 in lastError.
    for (IviInt32 unknown : {0, 10}) {
        EXPECT_EQ(IviConfig_SetDataComponentPropertyViString(c, unknown, "x"),
                  IVICONFIG_ERROR_UNKNOWN_PROPERTY);
    }
    EXPECT_EQ(lastError(),
              "IviConfig_SetDataComponentPropertyViString: a data component has no property 10");
    closeStore(store);
}

TEST(DataComponent, NamesAreUniqueWithinOneCollectionOnly)
{
    Store store = newStore();
    IviHandle components = componentsOf(createModule(store, "m"));
    IviHandle first = createComponent(components, IVICONFIG_VAL_TYPE_STRING, "Address");
    IviHandle second = createComponent(components, IVICONFIG_VAL_TYPE_STRING, "Port");
    // 8 is a sentinel, used to check that a refused create leaves out unchanged.
    IviHandle out = 8;
    // A duplicate name is refused whatever the new component's type, and also when the duplicate
    // is a structure's name.
    EXPECT_EQ(IviConfig_CreateDataComponent(components, IVICONFIG_VAL_TYPE_REAL, "Port", &out),
              IVICONFIG_ERROR_DUPLICATE_NAME);
    EXPECT_EQ(out, 8u);
    EXPECT_EQ(IviConfig_CreateStructure(components, "Address", IVICONFIG_VAL_TYPE_REAL, "x", &out),
              IVICONFIG_ERROR_DUPLICATE_NAME);
    // Renaming onto a name already in the collection is refused like a create.
    EXPECT_EQ(IviConfig_SetDataComponentPropertyViString(second, IVICONFIG_VAL_DATA_COMPONENT_NAME,
                                                         "Address"),
              IVICONFIG_ERROR_DUPLICATE_NAME);
    // "port" differs from the existing "Port" only in case and is accepted, so the library
    // compares names with case kept.
    EXPECT_EQ(IviConfig_SetDataComponentPropertyViString(second, IVICONFIG_VAL_DATA_COMPONENT_NAME,
                                                         "port"),
              ok);
    EXPECT_EQ(componentText(componentNamed(components, "port"), IVICONFIG_VAL_DATA_COMPONENT_NAME),
              "port");
    // The old name is free again, and no longer finds the renamed component.
    IviHandle notFound = 8;
    // The lookup fails with NOT_FOUND and leaves the sentinel 8 in place.
    EXPECT_EQ(IviConfig_GetDataComponentItemByName(components, "Port", &notFound),
              IVICONFIG_ERROR_NOT_FOUND);
    EXPECT_EQ(notFound, 8u);
    createComponent(components, IVICONFIG_VAL_TYPE_INTEGER, "Port");
    // The same name in another module's collection, or inside a structure, is fine.
    createComponent(componentsOf(createModule(store, "n")), IVICONFIG_VAL_TYPE_STRING, "Address");
    // The structure's first component lives in the structure's own collection, so "Address" does
    // not clash with the outer "Address".
    IviHandle structure = 0;
    EXPECT_EQ(IviConfig_CreateStructure(components, "S", IVICONFIG_VAL_TYPE_STRING, "Address",
                                        &structure),
              ok);
    // first is kept only to show that it was handed out as a real, non-zero handle.
    EXPECT_NE(first, 0u);
    closeStore(store);
}

TEST(Structure, HoldsItsFirstComponentAndOnlyStructuresHoldComponents)
{
    Store store = newStore();
    IviHandle components = componentsOf(createModule(store, "m"));
    // The structure is made together with its first component, an Integer named "Count".
    IviHandle structure =
        createStructure(components, "Channels", IVICONFIG_VAL_TYPE_INTEGER, "Count");
    EXPECT_EQ(componentText(structure, IVICONFIG_VAL_DATA_COMPONENT_TYPE), "Structure");
    // The inner collection holds exactly the first component given at creation.
    IviHandle inner = componentsOf(structure);
    EXPECT_EQ(componentCount(inner), 1);
    IviHandle first = componentNamed(inner, "Count");
    EXPECT_EQ(componentText(first, IVICONFIG_VAL_DATA_COMPONENT_TYPE), "Integer");

    // 77 is a sentinel that every refused call below must leave untouched.
    IviHandle collection = 77;
    // Asking a non-structure for its collection is a type mismatch, the same status as a wrong
    // value accessor.
    EXPECT_EQ(IviConfig_GetStructureDataComponentCollection(first, &collection), bad);
    EXPECT_EQ(collection, 77u);
    EXPECT_EQ(lastError(), "IviConfig_GetStructureDataComponentCollection: the data component "
                           "'Count' is not a Structure");
    // Type 9 is outside the valid types, and an empty first-component name is refused too.
    EXPECT_EQ(IviConfig_CreateStructure(components, "X", 9, "y", &collection),
              IVICONFIG_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(IviConfig_CreateStructure(components, "X", IVICONFIG_VAL_TYPE_REAL, "", &collection),
              IVICONFIG_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(collection, 77u);
    // Neither refused create added anything; the outer collection still holds only "Channels".
    EXPECT_EQ(componentCount(components), 1);
    closeStore(store);
}

// A module's own components are level 1; nothing may be made below level 256.
TEST(Structure, NestingStopsAtTheDepthLimitAndWhatWasMadeLoads)
{
    // The folder holds the saved file for the reload check at the end.
    TempFolder folder;
    Store store = newStore();
    // collection starts at level 1, the module's own components.
    IviHandle collection = componentsOf(createModule(store, "deep"));
    // The structure made on pass k sits at level k, so its inner collection is at level k+1. After
    // 255 passes, collection is at level 256. Reusing the name "s" is allowed because each pass
    // works in a new collection.
    for (int level = 1; level <= 255; ++level) {
        IviHandle structure = 0;
        ASSERT_EQ(
            IviConfig_CreateStructure(collection, "s", IVICONFIG_VAL_TYPE_INTEGER, "x", &structure),
            ok)
            << level;
        collection = componentsOf(structure);
    }
    IviHandle out = 0;
    // A structure made at level 256 would put its first component at level 257, so it is refused.
    EXPECT_EQ(IviConfig_CreateStructure(collection, "t", IVICONFIG_VAL_TYPE_INTEGER, "x", &out),
              IVICONFIG_ERROR_TOO_DEEP);
    EXPECT_EQ(lastError(),
              "IviConfig_CreateStructure: structures may nest at most 256 levels deep");
    // A plain component at level 256 is still within the limit.
    createComponent(collection, IVICONFIG_VAL_TYPE_REAL, "leaf");
    // The deepest tree the library lets a caller build is saved, so that loading it back covers
    // the full depth.
    saveAndClose(store, folder / "deep.xml");

    Store loaded = loadStore(folder / "deep.xml");
    closeStore(loaded);
}

} // namespace
