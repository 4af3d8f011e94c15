/*
 * Copies every data component of a source collection into a master collection, recursing into
 * structures, and folds failures anywhere below into one result of 0 or -1. Each component is
 * fetched by index and sorted by its type text. A simple one is read, created under the same name,
 * and given its value and properties. A structure is created, given its properties, and has its
 * collection copied by a nested call. A new structure starts with a placeholder child, removed
 * once a real component takes its place. The real-value setter is looked up at the first real
 * component and kept for the rest of the run.
 */
#include "editing/data_component_copy.h"

#include "config_server/optional_entry_points.h"
#include "driver/message_log.h"
#include "editing/data_component_properties.h"
#include "editing/import_steps.h"

#include "store_format/store_format.h"

#include <cstring>

namespace
{

// The enumerators index simpleTypes, so the table must keep this order.
enum SimpleType { stringType, integerType, booleanType, realType };

struct SimpleTypeInfo {
    const char *typeText;
    IviInt32 typeInt;
};

// findSimpleType turns a matching row's index into a SimpleType, and copySimpleComponent takes
// typeInt back by that index: "Real" at index 3 gives realType and then IVICONFIG_VAL_TYPE_REAL.
const SimpleTypeInfo simpleTypes[] = {
    {"String", IVICONFIG_VAL_TYPE_STRING},
    {"Integer", IVICONFIG_VAL_TYPE_INTEGER},
    {"Boolean", IVICONFIG_VAL_TYPE_BOOLEAN},
    {"Real", IVICONFIG_VAL_TYPE_REAL},
};

// The collection receiving the copies, and whether it still holds a new structure's placeholder.
struct Target {
    IviHandle targetDataCollection;
    // True only for the collection of a structure that this run has just created; it is cleared at
    // the first removal attempt.
    bool holdsPlaceholder;
};

// The value of one simple component; empty or 0 where the read failed.
struct SimpleValue {
    // Stays stringType unless findSimpleType finds a match. Only the value field matching the type
    // is read and written.
    SimpleType type = stringType;
    char value[textBufferSize] = {};
    IviInt32 valueInt = 0;
    IviBoolean valueBool = 0;
    IviReal64 valueReal = 0.0;
};

// The library's setter of real values, looked up once, at the first real component of the run.
struct RealValueSetter {
    bool lookedUp = false;
    SetDataComponentPropertyViReal64Function set = nullptr;
};

// One instance for the whole run, shared by every copyDataComponentCollection call, nested ones
// included.
RealValueSetter realValueSetter;

// A library without the setter still copies every real component, which then keeps the value
// that the server gives a new one; the run says so once.
void lookUpRealValueSetter()
{
    if (realValueSetter.lookedUp)
        return;
    // Set before the lookup, so a missing entry point is looked up and warned about once rather
    // than at every real component.
    realValueSetter.lookedUp = true;
    realValueSetter.set = findSetDataComponentPropertyViReal64();
    if (realValueSetter.set == nullptr)
        logMessage("Warning! Real values are not copied: the configuration server library has no "
                   "IviConfig_SetDataComponentPropertyViReal64.\n");
}

bool findSimpleType(const char *type, SimpleType &simpleType)
{
    // The bound 4 is the number of rows in simpleTypes. An unknown type text leaves simpleType as
    // it was.
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(type, simpleTypes[i].typeText) == 0) {
            simpleType = static_cast<SimpleType>(i);
            return true;
        }
    }
    return false;
}

// One text property of a source component; empty where the read failed.
void readComponentText(Reporting &routine, const char *callText, IviHandle dataComponent,
                       IviInt32 id, char (&text)[textBufferSize])
{
    // The size passed is one byte short of the buffer. A failed read flags the routine and leaves
    // the text empty.
    if (reportedCall(routine, flagged, callText,
                     IviConfig_GetDataComponentPropertyViString(dataComponent, id, sizeof(text) - 1,
                                                                text)) != IVICONFIG_SUCCESS)
        text[0] = '\0';
}

void readTypeText(Reporting &routine, IviHandle dataComponent, char (&type)[textBufferSize])
{
    readComponentText(routine,
                      "IviConfig_GetDataComponentPropertyViString(dataComponent, "
                      "IVICONFIG_VAL_DATA_COMPONENT_TYPE, sizeof(type)-1, type)",
                      dataComponent, IVICONFIG_VAL_DATA_COMPONENT_TYPE, type);
}

void readName(Reporting &routine, IviHandle dataComponent, char (&name)[textBufferSize])
{
    readComponentText(routine,
                      "IviConfig_GetDataComponentPropertyViString(dataComponent, "
                      "IVICONFIG_VAL_DATA_COMPONENT_NAME, sizeof(name)-1, name)",
                      dataComponent, IVICONFIG_VAL_DATA_COMPONENT_NAME, name);
}

void readStringValue(Reporting &routine, IviHandle dataComponent, SimpleValue &v)
{
    readComponentText(routine,
                      "IviConfig_GetDataComponentPropertyViString(dataComponent, "
                      "IVICONFIG_VAL_DATA_COMPONENT_VALUE, sizeof(value)-1, value)",
                      dataComponent, IVICONFIG_VAL_DATA_COMPONENT_VALUE, v.value);
    logMessage("- Value: %s\n", v.value);
}

void readIntegerValue(Reporting &routine, IviHandle dataComponent, SimpleValue &v)
{
    if (reportedCall(routine, flagged,
                     "IviConfig_GetDataComponentPropertyViInt32(dataComponent, "
                     "IVICONFIG_VAL_DATA_COMPONENT_VALUE, &valueInt)",
                     IviConfig_GetDataComponentPropertyViInt32(dataComponent,
                                                               IVICONFIG_VAL_DATA_COMPONENT_VALUE,
                                                               &v.valueInt)) != IVICONFIG_SUCCESS)
        v.valueInt = 0;
    logMessage("- Value: %d\n", v.valueInt);
}

void readBooleanValue(Reporting &routine, IviHandle dataComponent, SimpleValue &v)
{
    if (reportedCall(routine, flagged,
                     "IviConfig_GetDataComponentPropertyViBoolean(dataComponent, "
                     "IVICONFIG_VAL_DATA_COMPONENT_VALUE, &valueBool)",
                     IviConfig_GetDataComponentPropertyViBoolean(
                         dataComponent, IVICONFIG_VAL_DATA_COMPONENT_VALUE, &v.valueBool)) !=
        IVICONFIG_SUCCESS)
        v.valueBool = 0;
    logMessage("- Value: %d\n", static_cast<int>(v.valueBool));
}

void readRealValue(Reporting &routine, IviHandle dataComponent, SimpleValue &v)
{
    if (reportedCall(routine, flagged,
                     "IviConfig_GetDataComponentPropertyViReal64(dataComponent, "
                     "IVICONFIG_VAL_DATA_COMPONENT_VALUE, &valueReal)",
                     IviConfig_GetDataComponentPropertyViReal64(dataComponent,
                                                                IVICONFIG_VAL_DATA_COMPONENT_VALUE,
                                                                &v.valueReal)) != IVICONFIG_SUCCESS)
        v.valueReal = 0.0;
    // In printf, %lf means the same as %f for a double.
    logMessage("- Value: %lf\n", v.valueReal);
    // The setter is looked up here, at the read, because writeValue runs after readValue and must
    // find the setter already settled.
    lookUpRealValueSetter();
}

void readValue(Reporting &routine, IviHandle dataComponent, SimpleValue &v)
{
    switch (v.type) {
    case stringType:
        return readStringValue(routine, dataComponent, v);
    case integerType:
        return readIntegerValue(routine, dataComponent, v);
    case booleanType:
        return readBooleanValue(routine, dataComponent, v);
    case realType:
        return readRealValue(routine, dataComponent, v);
    }
}

// The source value goes to the copy too, so the driver's configuration comes across whole.
void writeValue(Reporting &routine, IviHandle targetDataComponent, const SimpleValue &v)
{
    const IviInt32 id = IVICONFIG_VAL_DATA_COMPONENT_VALUE;
    switch (v.type) {
    case stringType:
        reportedCall(routine, flagged,
                     "IviConfig_SetDataComponentPropertyViString(targetDataComponent, "
                     "IVICONFIG_VAL_DATA_COMPONENT_VALUE, value)",
                     IviConfig_SetDataComponentPropertyViString(targetDataComponent, id, v.value));
        break;
    case integerType:
        reportedCall(
            routine, flagged,
            "IviConfig_SetDataComponentPropertyViInt32(targetDataComponent, "
            "IVICONFIG_VAL_DATA_COMPONENT_VALUE, valueInt)",
            IviConfig_SetDataComponentPropertyViInt32(targetDataComponent, id, v.valueInt));
        break;
    case booleanType:
        reportedCall(
            routine, flagged,
            "IviConfig_SetDataComponentPropertyViBoolean(targetDataComponent, "
            "IVICONFIG_VAL_DATA_COMPONENT_VALUE, valueBool)",
            IviConfig_SetDataComponentPropertyViBoolean(targetDataComponent, id, v.valueBool));
        break;
    case realType:
        // Without the setter, the copy keeps the value the server gave it at creation, and nothing
        // is flagged.
        if (realValueSetter.set == nullptr)
            break;
        reportedCall(routine, flagged,
                     "IviConfig_SetDataComponentPropertyViReal64(targetDataComponent, "
                     "IVICONFIG_VAL_DATA_COMPONENT_VALUE, valueReal)",
                     realValueSetter.set(targetDataComponent, id, v.valueReal));
        break;
    }
}

// Removes a new structure's placeholder, once; never a component that was copied.
void removePlaceholder(Target &target)
{
    if (!target.holdsPlaceholder)
        return;
    // holdsPlaceholder is cleared before the lookup, so a placeholder that cannot be found is not
    // searched for again.
    target.holdsPlaceholder = false;
    IviHandle placeholder = 0;
    IviConfig_GetDataComponentItemByName(target.targetDataCollection, placeholderName,
                                         &placeholder);
    // placeholder starts at 0, so when the lookup yields no handle there is nothing to destroy.
    if (placeholder == 0)
        return;
    IviConfig_DestroyDataComponent(target.targetDataCollection, placeholder);
    IviConfig_DisposeHandle(placeholder);
}

// A source component that is itself named like the placeholder takes the placeholder's place.
void makeRoomFor(Target &target, const char *name)
{
    // A source component with the placeholder's own name first removes the placeholder, so the
    // collection does not hold two components of that name.
    if (std::strcmp(name, placeholderName) == 0)
        removePlaceholder(target);
}

void copySimpleComponent(Reporting &routine, Target &target, IviHandle dataComponent,
                         const char *type)
{
    SimpleValue v;
    char name[textBufferSize];
    bool supported = findSimpleType(type, v.type);
    // An unsupported type is logged and fails the routine, but its name is still read and logged,
    // so the log shows which component was skipped.
    if (supported) {
        readValue(routine, dataComponent, v);
    } else {
        logMessage("NOT SUPPORTED\n");
        routine.failed = -1;
    }
    readName(routine, dataComponent, name);
    logMessage("- Name: %s\n", name);
    if (!supported)
        return;
    // Unless the new component shares the placeholder's name, the placeholder is removed only
    // after the new component exists (after creation, value and properties). The collection is
    // therefore not left empty in between.
    makeRoomFor(target, name);
    IviInt32 typeInt = simpleTypes[v.type].typeInt;
    IviHandle targetDataComponent = 0;
    reportedCall(routine, flagged,
                 "IviConfig_CreateDataComponent(targetDataCollection, typeInt, name, "
                 "&targetDataComponent)",
                 IviConfig_CreateDataComponent(target.targetDataCollection, typeInt, name,
                                               &targetDataComponent));
    writeValue(routine, targetDataComponent, v);
    copyDataComponentProperties(routine, dataComponent, targetDataComponent);
    removePlaceholder(target);
    IviConfig_DisposeHandle(targetDataComponent);
}

void copyStructure(Reporting &routine, Target &target, IviHandle dataComponent)
{
    char name[textBufferSize];
    DataComponentProperties properties;
    IviHandle collection = 0;
    IviHandle newStructure = 0;
    IviHandle newCollection = 0;
    readName(routine, dataComponent, name);
    // Properties are read from the source structure and written onto the new one right after it is
    // created, before its children are copied.
    readDataComponentProperties(routine, dataComponent, properties);
    reportedCall(routine, flagged,
                 "IviConfig_GetStructureDataComponentCollection(dataComponent, &collection)",
                 IviConfig_GetStructureDataComponentCollection(dataComponent, &collection));
    makeRoomFor(target, name);
    // CreateStructure is given a string-typed child named placeholderName, which is why the nested
    // copy is told that the new collection holds a placeholder.
    reportedCall(routine, flagged,
                 "IviConfig_CreateStructure(targetDataCollection, name, "
                 "IVICONFIG_VAL_TYPE_STRING, \"DUMMY\", &newStructure)",
                 IviConfig_CreateStructure(target.targetDataCollection, name,
                                           IVICONFIG_VAL_TYPE_STRING, placeholderName,
                                           &newStructure));
    writeDataComponentProperties(routine, newStructure, properties);
    reportedCall(routine, flagged,
                 "IviConfig_GetStructureDataComponentCollection(newStructure, &newCollection)",
                 IviConfig_GetStructureDataComponentCollection(newStructure, &newCollection));
    // The nested call keeps its own failure flag, and its -1 is carried into this routine here.
    // When creation failed, newStructure is 0 and the nested copy is told there is no placeholder.
    noteRoutineResult(routine,
                      copyDataComponentCollection(TargetHandle{newCollection},
                                                  SourceHandle{collection}, newStructure != 0));
    // Handles are disposed of in the reverse order of their acquisition.
    IviConfig_DisposeHandle(newCollection);
    IviConfig_DisposeHandle(newStructure);
    IviConfig_DisposeHandle(collection);
}

void copyDataComponent(Reporting &routine, Target &target, SourceHandle dataCollection, IviInt32 i)
{
    IviHandle dataComponent = 0;
    char type[textBufferSize];
    // The loop counts from 0 but the server's index starts at 1: for a count of 3, items 1, 2 and
    // 3 are fetched.
    reportedCall(
        routine, flagged,
        "IviConfig_GetDataComponentItemByIndex(dataCollection, i+1, &dataComponent)",
        IviConfig_GetDataComponentItemByIndex(dataCollection.handle, i + 1, &dataComponent));
    readTypeText(routine, dataComponent, type);
    logMessage("\n- Type: %s\n", type);
    // Only the structure type recurses. Every other type text goes to copySimpleComponent, which
    // rejects anything outside the four rows of simpleTypes.
    if (type == store_format::structureType)
        copyStructure(routine, target, dataComponent);
    else
        copySimpleComponent(routine, target, dataComponent, type);
    IviConfig_DisposeHandle(dataComponent);
}

} // namespace

int32_t copyDataComponentCollection(TargetHandle targetDataCollection, SourceHandle dataCollection,
                                    bool holdsPlaceholder)
{
    // Each call, nested ones included, has its own Reporting, whose flag (0 or -1) is the return
    // value.
    Reporting routine;
    Target target{targetDataCollection.handle, holdsPlaceholder};
    IviInt32 count = 0;
    logMessage("\n\n>>> copyDataComponentCollection <<<\n");
    // A failed count flags the routine and leaves nothing to copy.
    if (reportedCall(routine, flagged, "IviConfig_GetDataComponentCount(dataCollection, &count)",
                     IviConfig_GetDataComponentCount(dataCollection.handle, &count)) !=
        IVICONFIG_SUCCESS)
        count = 0;
    for (IviInt32 i = 0; i < count; ++i)
        copyDataComponent(routine, target, dataCollection, i);
    return routine.failed;
}
