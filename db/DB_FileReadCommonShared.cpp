/*
** Shared sub-records of the stream layer: the drawing attribute of drawn items (plain and typed) and the
** report flags block that holds two of them, the row identity of library rows in its three stored forms
** (the General block, the short identity block, the stamp block), the user row with its scrambled
** password, the load record, the thrust-setting name rule of old vehicle libraries, the controlling-
** object reference of paths and sections, and the object attribute of units and stands.
**
** A "legacy long" is a long of old data stored under the block's own name and dropped on reading.
** The password is never written in the clear and never logged: the writer scrambles a copy, so the
** user record keeps its clear text throughout.
*/
#include "db/DB_FileReadCommon.h"
#include "db/DB_MAIN.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <string>

namespace {

// Version rules (absolute data versions).
constexpr int64_t kRowLegacyLongsBefore = 302;    // older rows: three legacy longs, PreviousID, one more
constexpr int64_t kRowTextsFrom = 305;            // Source, Description and Notes
constexpr int64_t kPictureFrom = 80300;           // PictureFilename and WebSite
constexpr int64_t kPlanPicturesFrom = 85102;      // PlanPictureFilename and ElevationPictureFilename
constexpr int64_t kIdentityTextsBefore = 504;     // older short identity blocks carry texts
constexpr int64_t kControllingObjectFrom = 89501;
constexpr int64_t kControllingSubIDFrom = 90001;
constexpr int64_t kObjectAttribHeightsFrom = 88000;
constexpr int64_t kObjectAttribFlagsFrom = 88001;

constexpr int64_t kAttribFlagsFrom = 88001;       // older: legacy longs carry three of the flags
constexpr int64_t kAttribLayoutFrom = 303;        // older: a legacy long before "RGB", three legacy texts
constexpr int64_t kAttribWeightIDFrom = 302;      // older: two legacy longs in place of "LineWeightID"
constexpr int64_t kAttribLineTypeLongBefore = 150050;
constexpr int64_t kAttribTypeFrom = 675;

// AttribFlags that old data kept in longs of their own.
constexpr uint16_t kAttribLegacyFlag1 = 0x10;
constexpr uint16_t kAttribLegacyFlag2 = 0x4;
constexpr uint16_t kAttribLegacyWeightFlag = 0x40;

constexpr int32_t kReportFlagAttributes = 2;

constexpr int32_t kUserStructID = 114;

// The password scrambling: a 4-bit key XORed into each unit, starting at 11 and stepping by 7 modulo 16.
// These are the stored format's constants: other values would make every stored password unreadable.
constexpr uint32_t kScrambleKeyStart = 11;
constexpr uint32_t kScrambleKeyStep = 7;

inline bool Ok(int32_t status) { return status == STREAM_OK; }

// Data older than 302: three legacy longs, "PreviousID" and a legacy long whose low 16 bits are kept.
void ReadLegacyRowFields(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row) {
  if (StreamDataVersion(stream) >= kRowLegacyLongsBefore) return;
  for (int i = 0; i < 3; ++i) ReadLongFromStream(stream, name, nullptr);
  ReadLongFromStream(stream, u"PreviousID", &row->PreviousID);
  int32_t legacy = 0;
  if (Ok(ReadLongFromStream(stream, name, &legacy))) row->UseCounter = int16_t(uint16_t(uint32_t(legacy) & 0xFFFF));
}

void WriteStamp(WriteStreamDetails *stream, const ComponentHeader *row) {
  WriteLongToStream(stream, u"ID", row->ID);
  WriteLongToStream(stream, u"UserID", row->UserID);
  WriteLongToStream(stream, u"DateStamp", row->DateStamp);
  WriteLongToStream(stream, u"TimeStamp", row->TimeStamp);
}

void WriteTaxonomy(WriteStreamDetails *stream, const ComponentHeader *row) {
  WriteLongToStream(stream, u"CategoryID", row->CategoryID);
  WriteLongToStream(stream, u"ClassificationID", row->ClassificationID);
  WriteLongToStream(stream, u"TypeID", row->TypeID);
  WriteLongToStream(stream, u"Status", row->Status);
}

void ReadTaxonomy(ReadStreamDetails *stream, ComponentHeader *row) {
  ReadLongFromStream(stream, u"CategoryID", &row->CategoryID);
  ReadLongFromStream(stream, u"ClassificationID", &row->ClassificationID);
  ReadLongFromStream(stream, u"TypeID", &row->TypeID);
  ReadLongFromStream(stream, u"Status", &row->Status);
}

void ReadStamp(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row) {
  ReadLongFromStream(stream, u"ID", &row->ID);
  ReadLegacyRowFields(stream, name, row);
  ReadLongFromStream(stream, u"UserID", &row->UserID);
  ReadLongFromStream(stream, u"DateStamp", &row->DateStamp);
  ReadLongFromStream(stream, u"TimeStamp", &row->TimeStamp);
}

// ---- Drawing attributes -------------------------------------------------------------------------------

void WriteAttrib(WriteStreamDetails *stream, const char16_t *name, const EntityAttribDetails *attrib, bool typed) {
  BeginWriteStreamGroup(stream, name);
  if (typed) WriteLongToStream(stream, u"Type", attrib->AttribTypeID);
  WriteShortToStream(stream, u"AttribFlags", attrib->AttribFlags);
  WriteColourToStream(stream, u"RGB", uint32_t(attrib->Colour));
  WriteLongToStream(stream, u"LineTypeStdId", attrib->LineType ? attrib->LineType->StandardNumber : 0);
  WriteStringToStream(stream, typed ? u"Name" : u"LineTypeName", attrib->LineType ? attrib->LineType->Name : u"");
  WriteLongToStream(stream, u"LineTypeNumber", attrib->LineTypeObject);
  WriteLongToStream(stream, u"LineTypeScale", attrib->LineTypeScale);
  WriteLongToStream(stream, u"LineWeightID",
                    attrib->LineWeightEntry ? attrib->LineWeightEntry->LineWeightID : attrib->LineWeight);
  WritesCharToStream(stream, u"LayerName", attrib->LayerName);
  WriteLongToStream(stream, u"LayerNumber", attrib->LayerNumber);
  EndWriteStreamGroup(stream, name);
}

// A legacy long that sets flag in *flags when it is not 0.
void ReadLegacyFlag(ReadStreamDetails *stream, const char16_t *name, uint16_t flag, uint16_t *flags) {
  int32_t value = 0;
  if (Ok(ReadLongFromStream(stream, name, &value)) && value != 0) *flags |= flag;
}

// The plain and the typed reader; the typed form knows no data older than 302 and 303.
void ReadAttrib(ReadStreamDetails *stream, const char16_t *name, EntityAttribDetails *attrib, LinkedList *lineTypes,
                bool typed) {
  const int64_t version = StreamDataVersion(stream);
  const bool oldLayout = !typed && version < kAttribLayoutFrom;
  BeginReadStreamGroup(stream, name);
  if (typed && version >= kAttribTypeFrom) ReadLongFromStream(stream, u"Type", &attrib->AttribTypeID);
  uint16_t flags = 0;
  if (version >= kAttribFlagsFrom) ReadShortFromStream(stream, u"AttribFlags", &flags);
  if (oldLayout) ReadLongFromStream(stream, name, nullptr);
  uint32_t colour = uint32_t(attrib->Colour);
  if (Ok(ReadColourFromStream(stream, u"RGB", &colour))) attrib->Colour = int32_t(colour);
  LineTypeDetails lineType{};
  ReadLongFromStream(stream, u"LineTypeStdId", &lineType.StandardNumber);
  if (version < kAttribLineTypeLongBefore) ReadLongFromStream(stream, name, nullptr);
  ReadStringFromStream(stream, typed ? u"Name" : u"LineTypeName", lineType.Name, kLineTypeNameChars);
  if (Ok(stream->Status)) {
    if (lineType.StandardNumber == 0 && lineType.Name[0] == 0) {
      attrib->LineType = nullptr;  // the form of an attribute written without a line type
    } else if (LineTypeDetails *found = FindMatchingLineTypeInList(lineTypes, &lineType)) {
      attrib->LineType = found;
    }
  }
  if (version < kAttribFlagsFrom) ReadLegacyFlag(stream, name, kAttribLegacyFlag1, &flags);
  if (oldLayout) {
    if (Ok(stream->Status)) attrib->LineTypeObject = 0;
  } else {
    ReadLongFromStream(stream, u"LineTypeNumber", &attrib->LineTypeObject);
  }
  ReadLongFromStream(stream, u"LineTypeScale", &attrib->LineTypeScale);
  if (version < kAttribFlagsFrom) ReadLegacyFlag(stream, name, kAttribLegacyFlag2, &flags);
  if (!typed && version < kAttribWeightIDFrom) {
    ReadLongFromStream(stream, name, nullptr);
    ReadLegacyFlag(stream, name, kAttribLegacyWeightFlag, &flags);
    if (Ok(stream->Status)) attrib->LineWeight = 0;
  } else {
    ReadLongFromStream(stream, u"LineWeightID", &attrib->LineWeight);
    if (version < kAttribFlagsFrom) ReadLegacyFlag(stream, name, kAttribLegacyWeightFlag, &flags);
  }
  if (!typed) attrib->LineWeightEntry = nullptr;
  if (oldLayout) {
    for (int i = 0; i < 3; ++i) ReadStringFromStream(stream, name, nullptr, 0);
  }
  ReadsCharFromStream(stream, u"LayerName", &attrib->LayerName);
  if (oldLayout) {
    if (Ok(stream->Status)) attrib->LayerNumber = 0;
  } else {
    ReadLongFromStream(stream, u"LayerNumber", &attrib->LayerNumber);
  }
  if (Ok(stream->Status)) attrib->AttribFlags = flags;
  EndReadStreamGroup(stream, name);
}

// Units that some stored form of a text does not give back: 0 ends the text, U+FFB0 reads back as
// "%%d" in every form, and the binary form cannot keep a unit above 0xFF whose low byte is 0x26.
bool UnitLostInStore(char16_t unit) {
  return unit == 0 || unit == 0xFFB0 || (unit > 0xFF && (unit & 0xFF) == 0x26);
}

// The scrambling over a run of units. A unit whose scrambled form would be lost in store, or that is
// such a unit itself, is left as it is; since the key depends only on the position, the scrambling
// stays its own inverse, and every unit that passes the stored forms unscrambled passes them
// scrambled too. Texts scrambled before this rule differ only where their stored unit was lost.
void ScrambleUnits(char16_t *units, size_t count) {
  uint32_t key = kScrambleKeyStart;
  for (size_t i = 0; i < count; ++i) {
    const char16_t scrambled = char16_t(units[i] ^ key);
    if (!UnitLostInStore(units[i]) && !UnitLostInStore(scrambled)) units[i] = scrambled;
    key = (key + kScrambleKeyStep) % 16;
  }
}

// Thrust-setting words, searched in this order in the lowercased source.
struct ThrustNameRow {
  const char16_t *Word;
  const char16_t *Name;
};
const ThrustNameRow kThrustNames[] = {
    {u"low breakaway", u"Low Breakaway"},
    {u"high breakaway", u"High Breakaway"},
    {u"breakaway", u"Breakaway"},
    {u"idle", u"Idle"},
    {u"takeoff", u"Takeoff"},
    {u"take off", u"Takeoff"},
};

}  // namespace

// ---- Drawing attributes ---------------------------------------------------------------------------------

int32_t WriteStyleAttribToStream(WriteStreamDetails *stream, const char16_t *name, const EntityAttribDetails *attrib) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!attrib) return stream->Status = STREAM_Error;
  WriteAttrib(stream, name, attrib, false);
  return stream->Status;
}

int32_t WriteTypedAttribToStream(WriteStreamDetails *stream, const char16_t *name, const EntityAttribDetails *attrib) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!attrib) return stream->Status = STREAM_Error;
  WriteAttrib(stream, name, attrib, true);
  return stream->Status;
}

int32_t ReadStyleAttribFromStream(ReadStreamDetails *stream, const char16_t *name, EntityAttribDetails *attrib,
                                  LinkedList *lineTypes) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!attrib) return stream->Status = STREAM_Error;
  ReadAttrib(stream, name, attrib, lineTypes, false);
  return stream->Status;
}

int32_t ReadTypedAttribFromStream(ReadStreamDetails *stream, const char16_t *name, EntityAttribDetails *attrib,
                                  LinkedList *lineTypes) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!attrib) return stream->Status = STREAM_Error;
  ReadAttrib(stream, name, attrib, lineTypes, true);
  return stream->Status;
}

int32_t WriteReportFlagsToStream(WriteStreamDetails *stream, const char16_t *name, const ReportAttribDetails *flags) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!flags) return stream->Status = STREAM_Error;
  BeginWriteStreamGroup(stream, name);
  WriteLongToStream(stream, u"ReportFlags", int32_t(flags->ReportFlags));
  for (int32_t i = 0; i < kReportFlagAttributes; ++i) {
    BeginWriteStreamArray(stream, u"Attributes", true);
    WriteStyleAttribToStream(stream, u"Attribute", &flags->Attribute[i]);
    EndWriteStreamArray(stream, u"Attributes", true);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadReportFlagsFromStream(ReadStreamDetails *stream, const char16_t *name, ReportAttribDetails *flags,
                                  LinkedList *lineTypes) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!flags) return stream->Status = STREAM_Error;
  BeginReadStreamGroup(stream, name);
  int32_t reportFlags = int32_t(flags->ReportFlags);
  if (Ok(ReadLongFromStream(stream, u"ReportFlags", &reportFlags))) flags->ReportFlags = uint32_t(reportFlags);
  for (int32_t i = 0; i < kReportFlagAttributes; ++i) {
    BeginReadStreamElement(stream, u"Attributes", i);
    ReadStyleAttribFromStream(stream, u"Attribute", &flags->Attribute[i], lineTypes);
    EndReadStreamElement(stream, u"Attributes", i);
  }
  EndReadStreamGroup(stream, name);
  // The attributes changed: outlines cached for the old ones are stale.
  flags->Rebuild = 1;
  return stream->Status;
}

// ---- Row identity -------------------------------------------------------------------------------------

int32_t WriteGeneralDetailsToStream(WriteStreamDetails *stream, const char16_t *name, const ComponentHeader *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return stream->Status = STREAM_Error;
  BeginWriteStreamGroup(stream, name);
  WriteStamp(stream, row);
  WritesCharToStream(stream, u"Name", row->Name);
  WritesCharToStream(stream, u"Source", row->Source);
  WritesCharToStream(stream, u"Description", row->Description);
  WritesCharToStream(stream, u"Notes", row->Notes);
  WriteTaxonomy(stream, row);
  WritesCharToStream(stream, u"PictureFilename", row->PictureFilename);
  WritesCharToStream(stream, u"PlanPictureFilename", row->PlanPictureFilename);
  WritesCharToStream(stream, u"ElevationPictureFilename", row->ElevationPictureFilename);
  WritesCharToStream(stream, u"WebSite", row->WebSite);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadGeneralDetailsFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return stream->Status = STREAM_Error;
  const int64_t version = StreamDataVersion(stream);
  BeginReadStreamGroup(stream, name);
  ReadStamp(stream, name, row);
  ReadsCharFromStream(stream, u"Name", &row->Name);
  if (version >= kRowTextsFrom) {
    ReadsCharFromStream(stream, u"Source", &row->Source);
    ReadsCharFromStream(stream, u"Description", &row->Description);
    ReadsCharFromStream(stream, u"Notes", &row->Notes);
    ConvertLegacyLineBreaks(stream, &row->Description);
    ConvertLegacyLineBreaks(stream, &row->Notes);
  }
  ReadTaxonomy(stream, row);
  if (version >= kPictureFrom) {
    ReadsCharFromStream(stream, u"PictureFilename", &row->PictureFilename);
    if (version >= kPlanPicturesFrom) {
      ReadsCharFromStream(stream, u"PlanPictureFilename", &row->PlanPictureFilename);
      ReadsCharFromStream(stream, u"ElevationPictureFilename", &row->ElevationPictureFilename);
    }
    ReadsCharFromStream(stream, u"WebSite", &row->WebSite);
  }
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t WriteRowIdentityToStream(WriteStreamDetails *stream, const char16_t *, const ComponentHeader *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return stream->Status = STREAM_Error;
  WriteStamp(stream, row);
  WriteTaxonomy(stream, row);
  return stream->Status;
}

int32_t ReadRowIdentityFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row,
                                  sChar **nameText, char16_t *description, int32_t descriptionChars) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return stream->Status = STREAM_Error;
  const int64_t version = StreamDataVersion(stream);
  ReadStamp(stream, name, row);
  if (version < kIdentityTextsBefore) {
    if (nameText) {
      ReadsCharFromStream(stream, u"Name", nameText);
    } else {
      ReadStringFromStream(stream, name, nullptr, 0);
    }
    if (version >= kRowTextsFrom) {
      ReadStringFromStream(stream, name, nullptr, 0);
      if (description && descriptionChars > 0) {
        ReadStringFromStream(stream, u"Description", description, descriptionChars);
      } else {
        ReadStringFromStream(stream, name, nullptr, 0);
      }
      ReadStringFromStream(stream, name, nullptr, 0);
    }
  }
  ReadTaxonomy(stream, row);
  return stream->Status;
}

int32_t WriteRowStampToStream(WriteStreamDetails *stream, const char16_t *, const ComponentHeader *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return stream->Status = STREAM_Error;
  WriteStamp(stream, row);
  return stream->Status;
}

int32_t ReadRowStampFromStream(ReadStreamDetails *stream, const char16_t *name, ComponentHeader *row) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!row) return stream->Status = STREAM_Error;
  ReadStamp(stream, name, row);
  return stream->Status;
}

// ---- Users ----------------------------------------------------------------------------------------------

int32_t WriteUserToStream(WriteStreamDetails *stream, const char16_t *, const User *user) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!user) return stream->Status = STREAM_Error;
  if (user->General.Deleted != 0) return stream->Status;  // a hidden user is not stored at all
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", kUserStructID);
  WriteGeneralDetailsToStream(stream, u"General", &user->General);
  // Scrambled in a copy of its own: the record keeps its clear text even if the write fails midway.
  std::u16string password = sCharPtr(user->Password);
  ScrambleUnits(password.data(), password.size());
  WriteStringToStream(stream, u"Password", password.c_str());
  std::fill(password.begin(), password.end(), u'\0');
  WriteLongToStream(stream, u"AccessLevel", user->AccessLevel);
  return stream->Status;
}

int32_t ScramblesCharText(sChar *text) {
  if (!text) return 1;
  ScrambleUnits(const_cast<char16_t *>(sCharPtr(text)), size_t(sCharLen(text)));
  return 1;
}

// ---- Load record ----------------------------------------------------------------------------------------

int32_t WriteLoadToStream(WriteStreamDetails *stream, const char16_t *, const CG *load) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!load) return stream->Status = STREAM_Error;
  WriteLongToStream(stream, u"Weight", load->Weight);
  WriteLongToStream(stream, u"DistanceX", load->DistanceX);
  WriteLongToStream(stream, u"DistanceY", load->DistanceY);
  WriteLongToStream(stream, u"DistanceZ", load->DistanceZ);
  WriteLongToStream(stream, u"Direction", load->Direction);
  WriteLongToStream(stream, u"FromFeatureID", load->FromFeatureID);
  return stream->Status;
}

int32_t ReadLoadFromStream(ReadStreamDetails *stream, const char16_t *, CG *load) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!load) return stream->Status = STREAM_Error;
  ReadLongFromStream(stream, u"Weight", &load->Weight);
  ReadLongFromStream(stream, u"DistanceX", &load->DistanceX);
  ReadLongFromStream(stream, u"DistanceY", &load->DistanceY);
  ReadLongFromStream(stream, u"DistanceZ", &load->DistanceZ);
  ReadLongFromStream(stream, u"Direction", &load->Direction);
  ReadLongFromStream(stream, u"FromFeatureID", &load->FromFeatureID);
  return stream->Status;
}

// ---- Thrust-setting names ---------------------------------------------------------------------------------

int32_t NormaliseThrustSettingName(sChar **target, const sChar *source) {
  std::u16string lower = sCharPtr(source);
  for (char16_t &c : lower) c = WCharToLower(c);
  const char16_t *found = u"";
  for (const ThrustNameRow &row : kThrustNames) {
    if (lower.find(row.Word) != std::u16string::npos) {
      found = row.Name;
      break;
    }
  }
  CopyTosChar(SCHAR_TAG, target, found);
  return 1;
}

// ---- Controlling object ---------------------------------------------------------------------------------

int32_t WriteControllingObjectDataToStream(WriteStreamDetails *stream, const char16_t *,
                                           const ControllingObjectData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return stream->Status = STREAM_Error;
  WriteShortToStream(stream, u"ID", data->ID);
  if (data->ID == 0) return stream->Status;
  WriteShortToStream(stream, u"Flags", data->Flags);
  WriteShortToStream(stream, u"Command", data->Command);
  WriteShortToStream(stream, u"Section", data->Section);
  WriteShortToStream(stream, u"SubSection", data->SubSection);
  WriteDistanceToStream(stream, u"Value", data->Value);
  WritePointToStream(stream, u"Point", &data->Point);
  WriteShortToStream(stream, u"SubID", data->SubID);
  WritesCharToStream(stream, u"Options", data->Options);
  return stream->Status;
}

int32_t ReadControllingObjectDataFromStream(ReadStreamDetails *stream, const char16_t *,
                                            ControllingObjectData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return stream->Status = STREAM_Error;
  const int64_t version = StreamDataVersion(stream);
  if (version < kControllingObjectFrom) return stream->Status;
  if (!Ok(ReadShortFromStream(stream, u"ID", &data->ID)) || data->ID == 0) return stream->Status;
  ReadShortFromStream(stream, u"Flags", &data->Flags);
  ReadShortFromStream(stream, u"Command", &data->Command);
  ReadShortFromStream(stream, u"Section", &data->Section);
  ReadShortFromStream(stream, u"SubSection", &data->SubSection);
  ReadDistanceFromStream(stream, u"Value", &data->Value);
  ReadPointFromStream(stream, u"Point", &data->Point);
  if (version >= kControllingSubIDFrom) {
    ReadShortFromStream(stream, u"SubID", &data->SubID);
    ReadsCharFromStream(stream, u"Options", &data->Options);
  }
  return stream->Status;
}

// ---- Object attributes ------------------------------------------------------------------------------------

int32_t WriteObjectAttribToStream(WriteStreamDetails *stream, const char16_t *, const ObjectAttribData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return stream->Status = STREAM_Error;
  WriteLongToStream(stream, u"Flags", data->Flags);
  WriteLongToStream(stream, u"ObjectAttribTypeID", data->ObjectAttribTypeID);
  WriteLongToStream(stream, u"ObjectAttribSymbolID", data->ObjectAttribSymbolID);
  WritesCharToStream(stream, u"Name", data->Name);
  WritesCharToStream(stream, u"SubName", data->SubName);
  WritesCharToStream(stream, u"Value", data->Value);
  WriteLongToStream(stream, u"x", data->X);
  WriteLongToStream(stream, u"y", data->Y);
  WriteLongToStream(stream, u"z", data->Z);
  WriteLongToStream(stream, u"Angle", data->Angle);
  // The record holds eight heights: a larger count would write past them and could not be read back.
  const int32_t heights = std::clamp(data->NumHeights, 0, kMaxObjectAttribHeights);
  WriteLongToStream(stream, u"NumHeights", heights);
  for (int32_t i = 0; i < heights; ++i) {
    WritesCharToStream(stream, u"Name", data->Heights[i].Name);
    WriteLongToStream(stream, u"Value", data->Heights[i].Value);
  }
  WritesCharToStream(stream, u"Text", data->Text);
  WriteLongToStream(stream, u"x", data->TextX);
  WriteLongToStream(stream, u"y", data->TextY);
  WriteLongToStream(stream, u"z", data->TextZ);
  WriteLongToStream(stream, u"TextAngle", data->TextAngle);
  WriteLongToStream(stream, u"TextHeight", data->TextHeight);
  WriteLongToStream(stream, u"TextWidth", data->TextWidth);
  WriteLongToStream(stream, u"TextFlags", data->TextFlags);
  return stream->Status;
}

int32_t ReadObjectAttribFromStream(ReadStreamDetails *stream, const char16_t *, ObjectAttribData *data) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!data) return stream->Status = STREAM_Error;
  const int64_t version = StreamDataVersion(stream);
  if (version >= kObjectAttribFlagsFrom) ReadLongFromStream(stream, u"Flags", &data->Flags);
  ReadLongFromStream(stream, u"ObjectAttribTypeID", &data->ObjectAttribTypeID);
  ReadLongFromStream(stream, u"ObjectAttribSymbolID", &data->ObjectAttribSymbolID);
  ReadsCharFromStream(stream, u"Name", &data->Name);
  ReadsCharFromStream(stream, u"SubName", &data->SubName);
  ReadsCharFromStream(stream, u"Value", &data->Value);
  ReadLongFromStream(stream, u"x", &data->X);
  ReadLongFromStream(stream, u"y", &data->Y);
  ReadLongFromStream(stream, u"z", &data->Z);
  ReadLongFromStream(stream, u"Angle", &data->Angle);
  if (version >= kObjectAttribHeightsFrom) {
    int32_t heights = 0;
    if (!Ok(ReadLongFromStream(stream, u"NumHeights", &heights))) return stream->Status;
    // Eight heights fit the record: another count is damaged data, never read past them.
    if (heights < 0 || heights > kMaxObjectAttribHeights) return stream->Status = STREAM_Error;
    data->NumHeights = heights;
    for (int32_t i = 0; i < heights && Ok(stream->Status); ++i) {
      ReadsCharFromStream(stream, u"Name", &data->Heights[i].Name);
      ReadLongFromStream(stream, u"Value", &data->Heights[i].Value);
    }
  }
  ReadsCharFromStream(stream, u"Text", &data->Text);
  ReadLongFromStream(stream, u"x", &data->TextX);
  ReadLongFromStream(stream, u"y", &data->TextY);
  ReadLongFromStream(stream, u"z", &data->TextZ);
  ReadLongFromStream(stream, u"TextAngle", &data->TextAngle);
  ReadLongFromStream(stream, u"TextHeight", &data->TextHeight);
  ReadLongFromStream(stream, u"TextWidth", &data->TextWidth);
  ReadLongFromStream(stream, u"TextFlags", &data->TextFlags);
  return stream->Status;
}

void ShowFileReadProgress(const sChar *name) {
  constexpr uint32_t kProgressOffset = 66872;
  constexpr size_t kTitleChars = 256;
  GlobalVariables *gv = DBGlobals();
  if (!gv || !GVInt32(gv, kProgressOffset)) return;
  char16_t title[kTitleChars];
  ExtractUsersLanguageTextFromsChar(name, title, kTitleChars);
  ShowPleaseWaitDialog(nullptr, title, u"", 100);
  KillPleaseWaitDialog();
}
