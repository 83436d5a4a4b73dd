/*
** Reporting styles: named sets of drawing attributes with which junctions (entity type 1500) and airport
** stands (entity type 1420) draw their parts. Owns ReportingStyle (struct id 750), StyleAttrib (751, one
** per drawn part, keyed by attribute id) and StyleLayerProperties (752, the answer of a layer query).
**
** Six styles are built in: ids 1 and 2 for stands, 3 to 6 for junctions; user styles hold ids of 1000
** and above, so the two never meet. The built-in tables (styles, attribute groups, attribute
** definitions and default attribute rows) are data in CLAY_stylesdata.cpp.
**
** Colours are 0x00BBGGRR; a value of 0 or below from the tables is kept as it stands (it means "by
** layer"/"by block" to the host). Angles are thousandths of a degree, spacings internal units.
*/
#pragma once
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;
struct LineTypeDetails;
struct LineWeightDetails;
struct MelbrinCadEntity;
struct sChar;

constexpr int32_t kStyleTypeAirportStand = 1420;
constexpr int32_t kStyleTypeJunction = 1500;
// User styles are numbered from here on.
constexpr int32_t kFirstUserStyleID = 1000;

// ReportingStyle Flags.
enum ReportingStyleFlag : uint16_t {
  STYLEFLAG_Default = 0x0001,    // the default style of its type
  STYLEFLAG_Table2 = 0x0004,     // bits 2 and 3 come from the built-in table
  STYLEFLAG_Table3 = 0x0008,
  STYLEFLAG_JustMade = 0x0020,   // made a moment ago: lacks every attribute
  STYLEFLAG_BuiltIn = 0x0040,
};

// STRUCTID_ReportingStyle.
struct ReportingStyle {
  StructHeader Header;
  int32_t TypeID;      // the entity type served: 1420 or 1500
  uint16_t Flags;      // ReportingStyleFlag bits
  int32_t ID;          // 1 to 6 built in, 1000 and above user styles
  sChar *Name;
  sChar *Notes;
  sChar *Description;
  int32_t NameTextID;  // built-in text of the name; 0 when the name is given as it stands
  sChar *LayerNamePrefix;
  int32_t LevelNumber;
  LinkedList Attributes;  // StyleAttrib records
};

// STRUCTID_StyleAttrib.
struct StyleAttrib {
  StructHeader Header;
  int32_t ID;             // attribute id, or the negative style id for a named-layer attribute
  uint16_t Flags;         // bit 0 drawn; bits 1, 2, 4 and 9 become layer property flags
  uint16_t AttribFlags;   // bits 0-1 colour, 2-3 scale, 4-5 line type not taken; 64 and above weight not taken
  int32_t Group;          // of the attribute definition; 0 for an id without one
  uint32_t RGB;
  LineTypeDetails *LineType;  // an entry of the drawing's line types (not owned)
  int32_t LineTypeScale;      // thousandths
  int32_t FontID;
  int32_t FontScale;
  int32_t LineWeight;
  LineWeightDetails *LineWeightEntry;  // an entry of the drawing's line weights (not owned)
  sChar *LayerName;
  int32_t LevelNumber;
  int32_t HatchAngle;
  int32_t HatchSpacing;
};

constexpr int32_t kStyleLayerNameChars = 256;

// StyleLayerProperties PropertyFlags.
enum StyleLayerPropertyFlag : uint32_t {
  STYLELAYER_Drawn = 0x01,       // attribute drawn, or the definition asks for the layer
  STYLELAYER_FromFlag9 = 0x02,
  STYLELAYER_FromFlag1 = 0x04,
  STYLELAYER_FromFlag2 = 0x08,
  STYLELAYER_FromFlag4 = 0x10,
};

// STRUCTID_StyleLayerProperties: the properties of the layer a drawn part goes on.
struct StyleLayerProperties {
  StructHeader Header;
  uint32_t PropertyFlags;  // StyleLayerPropertyFlag bits
  char16_t LayerName[kStyleLayerNameChars];
  int32_t Colour;          // -1 when the attribute gives none
  LineWeightDetails *LineWeight;
  LineTypeDetails *LineType;
  int32_t LineTypeScale;   // 1000 when the attribute gives none
};

// Brings a drawing's styles up to date: loads the host's line types and weights, renumbers and
// classifies the styles, adds the missing built-in styles and every missing default attribute, and
// fills missing attribute groups. Failures are written to the host text channel and the work goes on.
// 1; -1 for null settings.
int32_t AddMissingDefaultReportStyles(DrawingSettings *settings);
// The attribute of a drawn part: in the settings (null: the entity's own), the style of the entity's
// type with the entity's style id; without one the last default style of that type (or its first
// style), whose id is then written into the entity. The entity remembers the style. Null when the
// entity has no style or the style no such attribute.
StyleAttrib *GetReportStyleAttrib(DrawingSettings *settings, MelbrinCadEntity *entity, int32_t attributeID);
// The layer properties of a drawn part (see the layout of StyleLayerProperties). 1; -1 when entity or
// out is missing or no attribute with a layer name is found (out is then cleared).
int32_t GetStyleLayerProperties(MelbrinCadEntity *entity, int32_t attributeID, StyleLayerProperties *out,
                                DrawingSettings *settings);
// A style of id 7 or more loses bits 3 and 6; a style without bit 6 and an id below 1000 becomes a user
// style (id + 1000). 1; -1 for null.
int32_t ValidateReportingStyle(ReportingStyle *style);

// The same lookups for a drawn part given by its style type, the style id it holds and the style that
// supplies it: FindDrawnPartStyle gives the settings' style of that type and *styleID, else the last
// default style of the type (or its first style), whose id is then written into *styleID; null when the
// settings have no style of the type. FindDrawnPartAttrib gives the style's attribute of that id, or
// null. StyleLayerPropertiesOf answers for the style's attribute as GetStyleLayerProperties does; a
// missing default named-layer attribute is added to the style on the way.
ReportingStyle *FindDrawnPartStyle(DrawingSettings *settings, int32_t typeID, int32_t *styleID);
StyleAttrib *FindDrawnPartAttrib(const ReportingStyle *style, int32_t attributeID);
int32_t StyleLayerPropertiesOf(DrawingSettings *settings, ReportingStyle *style, int32_t attributeID,
                               StyleLayerProperties *out);

// Of the attribute definition of an id (0, or 10925 for the name, when no definition has it):
// the host availability mask, with *hostFlag (optional) the mask bit of the block's host kind;
int32_t GetReportStyleAttribCivilFlag(int32_t attributeID, int32_t *hostFlag);
// the built-in text of its name (0 for a defined attribute named by its own text);
int32_t GetReportStyleAttribCoreResourceID(int32_t attributeID);
// the create-layer flag; the group.
int32_t GetReportStyleAttribCreateLayerFlag(int32_t attributeID);
int32_t GetReportStyleAttribGroup(int32_t attributeID);
// Copies the name of the group of that entity type into destination (when given), cut to length - 1
// characters (length 0 or less: 200). 1; -1 when there is no such group.
int32_t GetReportStyleAttribGroupName(int32_t group, int32_t typeID, char16_t *destination, int32_t length);

// Makes destination (a new record when null; any texts and attributes it held are freed) a copy of
// source with texts and attributes of its own; the copy keeps destination's list links. The new
// record is in no list. Null for a null source or when memory runs out.
ReportingStyle *CopyReportStyle(const ReportingStyle *source, ReportingStyle *destination);
// Appends a copy of every style of source to destination. 1; -1 when a copy fails (the copies made
// so far stay).
int32_t CopyReportStylesList(LinkedList *destination, const LinkedList *source);
// Frees the style's texts, its attributes with their layer names, and the record (unlinked first).
int32_t DropReportStyle(ReportingStyle *style);
// Frees every style of the list and empties it. Returns 1.
int32_t DropReportStylesList(LinkedList *list);
// The largest style id of the list, at least 1.
int32_t GetMaxStyleID(const LinkedList *list);

// ---- Built-in tables (CLAY_stylesdata.cpp) ------------------------------------------------------------

struct BuiltInReportStyle {
  int32_t TypeID;
  int32_t ID;
  uint16_t Flags;
  const char16_t *Name;
  const char16_t *LayerNamePrefix;
  int32_t NameTextID;
};
struct ReportStyleAttribGroup {
  int32_t Group;
  int32_t TypeID;
  const char16_t *Name;
};
struct ReportStyleAttribDefinition {
  int32_t TypeID;
  int32_t ID;
  int32_t Group;
  int32_t HostMask;         // bit k: available under host kind k + 1
  int32_t CreateLayer;
  int32_t Unused;
  int32_t NameTextID;       // 0: the attribute is named by Name as it stands
  const char16_t *Name;
};
struct DefaultStyleAttribRow {
  int32_t StyleID;          // 0 ends the table
  int32_t ID;
  uint16_t Flags;
  const char16_t *LayerName;  // null: none
  int32_t ColourCode;       // GetRGBColour code; 0 or below kept as it stands
  int32_t LineTypeStandard;
  int32_t LineTypeScale;
  int32_t LineWeight;
  int32_t SecondLineWeight;  // kept as data; the host kinds built so far use LineWeight
  int32_t FontID;
  int32_t FontScale;
  int32_t HatchAngle;
  int32_t HatchSpacing;
  uint16_t AttribFlags;
};

extern const BuiltInReportStyle kBuiltInReportStyles[6];
extern const ReportStyleAttribGroup kReportStyleAttribGroups[19];
extern const ReportStyleAttribDefinition kReportStyleAttribDefinitions[134];
extern const DefaultStyleAttribRow kDefaultStyleAttribRows[506];  // 505 rows and the end row
