/*
** The record header that opens every entity record (the stored HostInterfaceData), the "VersionData"
** group, the data-version check of entity records and of file bodies, and the display text of a version.
**
** Surprises: "SystemBetaVersion" is read and dropped, so reading a drawing never changes the running
** program's release level; the tagged items of the header are allocated and linked before their fields
** are read, so a truncated item stays in its list and is freed with the object.
*/
#include "db/DB_FileReadCommon.h"
#include "db/DB_FileReadJson.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <cstring>

namespace {

// Version rules of the header (absolute data versions).
constexpr int64_t kFourShortsFrom = 89501;           // older: two conventions as longs, no counters
constexpr int64_t kLegacyFlagShortBefore = 90001;    // older: a short under the caller's name first
constexpr int64_t kSurfaceIdentifiersFrom = 92300;
constexpr int64_t kLegacyScaleFieldsBefore = 160008; // older: RandomizedDistance and two factors
constexpr int64_t kSavedVersionsFrom = 80300;        // older: the saved-versions list is made up
// Data below this version carries three more fields before "HostDetails" and a
// "SavedSerialNumbers" list after the saved versions. ReadVersionDataFromStream has to consume
// them although it keeps only the first.
constexpr int64_t kLegacyVersionFieldsBefore = 160001;
constexpr int64_t kControlDataFrom = 90001;
constexpr int64_t kControlCRCsFrom = 103000;
constexpr int64_t kControlIdentifierFrom = 92300;
constexpr int64_t kControlGUIDFrom = 160017;

// The version this release puts first in every saved-versions list, and how many values it keeps.
constexpr int32_t kSavedVersionOfThisRelease = 1802;
// The count includes this release's own value, so at most nine older values follow it. The closing
// 0 is written on top of the ten.
constexpr int32_t kSavedVersionsWritten = 10;

constexpr uint32_t kTextNewerDrawing = 10240;
constexpr uint32_t kTextPreReleaseDrawing = 10241;
constexpr uint32_t kTextNewerLibrary = 10242;
constexpr uint32_t kTextPreReleaseLibrary = 10243;
constexpr UINT kWarningBox = 48;

constexpr size_t kVersionTextChars = 64;

inline bool Ok(int32_t status) { return status == STREAM_OK; }

// Saturates instead of wrapping. An original version of 30,000,000 times 100 gives 3,000,000,000,
// which comes back as 2,147,483,647 rather than as a negative number.
int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

// The recorded version only goes up, so the order in which records of different versions arrive
// does not matter. A null member means that nobody keeps the value.
void RaiseHighestVersion(const DataVersionCheckMembers &members, int64_t version) {
  if (members.HighestDataVersion && version > *members.HighestDataVersion) {
    *members.HighestDataVersion = ClampToInt32(version);
  }
}

// The callers pass the signed DataVersion as it stands in the stream, not the result of
// StreamDataVersion that they compare with the limits.
void ShowVersionMessage(uint32_t textID, int32_t version) {
  char16_t text[kVersionTextChars];
  FormatFileVersion(version, text, kVersionTextChars);
  DisplayCoreStringMsgBox(nullptr, textID, 0, kWarningBox, text, nullptr);
}

// ---- Tagged items -------------------------------------------------------------------------------------

void WriteAuditException(WriteStreamDetails *stream, const AuditException *item) {
  // The order of these calls is the record layout, and ReadAuditException has to follow it field
  // by field. OwnerStructID is not written; ReadHostLists sets it from its caller's argument.
  WriteLongToStream(stream, u"AuditRef", item->AuditRef);
  WriteShortToStream(stream, u"CustomID1", item->CustomID1);
  WriteShortToStream(stream, u"CustomID2", item->CustomID2);
  WriteShortToStream(stream, u"MinMax", item->MinMax);
  WritesCharToStream(stream, u"ResultValues2", item->ResultValues2);
  WritesCharToStream(stream, u"ResultValues3", item->ResultValues3);
  WritesCharToStream(stream, u"ResultValues3Sub1", item->ResultValues3Sub1);
  WritesCharToStream(stream, u"ResultValues3Sub2", item->ResultValues3Sub2);
  WriteLongToStream(stream, u"AuditTestNo", item->AuditTestNo);
  WriteLongToStream(stream, u"Flags", item->Flags);
  WriteLongToStream(stream, u"ChangedDate", item->ChangedDate);
  WritesCharToStream(stream, u"ResultValues", item->ResultValues);
  WritesCharToStream(stream, u"Justification", item->Justification);
  WritesCharToStream(stream, u"JustifiedBy", item->JustifiedBy);
  WritesCharToStream(stream, u"JustifiedDate", item->JustifiedDate);
  WritesCharToStream(stream, u"ApprovedBy", item->ApprovedBy);
  WritesCharToStream(stream, u"ApprovedDate", item->ApprovedDate);
  WritesCharToStream(stream, u"Comments", item->Comments);
  WritesCharToStream(stream, u"Computer", item->Computer);
}

// Reads what WriteAuditException writes, with a second layout for data below 89501. That layout
// has no custom ids, MinMax or numbered result texts, so those members keep the zeros of the new
// item. The status is not tested between fields; the loop in ReadHostLists tests it before it goes
// on to another item.
void ReadAuditException(ReadStreamDetails *stream, AuditException *item) {
  const bool current = StreamDataVersion(stream) >= kFourShortsFrom;
  ReadLongFromStream(stream, u"AuditRef", &item->AuditRef);
  if (current) {
    ReadShortFromStream(stream, u"CustomID1", &item->CustomID1);
    ReadShortFromStream(stream, u"CustomID2", &item->CustomID2);
    ReadShortFromStream(stream, u"MinMax", &item->MinMax);
    ReadsCharFromStream(stream, u"ResultValues2", &item->ResultValues2);
    ReadsCharFromStream(stream, u"ResultValues3", &item->ResultValues3);
    ReadsCharFromStream(stream, u"ResultValues3Sub1", &item->ResultValues3Sub1);
    ReadsCharFromStream(stream, u"ResultValues3Sub2", &item->ResultValues3Sub2);
  } else {
    ReadLongFromStream(stream, u"AuditRef", &item->AuditRef);
  }
  ReadLongFromStream(stream, u"AuditTestNo", &item->AuditTestNo);
  ReadLongFromStream(stream, u"Flags", &item->Flags);
  ReadLongFromStream(stream, u"ChangedDate", &item->ChangedDate);
  ReadsCharFromStream(stream, u"ResultValues", &item->ResultValues);
  ReadsCharFromStream(stream, u"Justification", &item->Justification);
  ReadsCharFromStream(stream, u"JustifiedBy", &item->JustifiedBy);
  ReadsCharFromStream(stream, u"JustifiedDate", &item->JustifiedDate);
  ReadsCharFromStream(stream, u"ApprovedBy", &item->ApprovedBy);
  ReadsCharFromStream(stream, u"ApprovedDate", &item->ApprovedDate);
  ReadsCharFromStream(stream, u"Comments", &item->Comments);
  ReadsCharFromStream(stream, u"Computer", &item->Computer);
  // Old data had no justified flag: a fully justified exception is one.
  if (!current && sCharLen(item->Justification) > 0 && sCharLen(item->JustifiedBy) > 0 &&
      sCharLen(item->JustifiedDate) > 0) {
    // The bit is added to the flags just read, so the other bits survive. All three texts must be
    // filled: an exception with a justification and a name but an empty date keeps its stored
    // flags.
    item->Flags |= 0x1;
  }
}

void WriteWarningSymbol(WriteStreamDetails *stream, const WarningSymbol *item) {
  // The signed members go out through the unsigned short field with their bit pattern unchanged:
  // -1 is written as 65535, and ReadSignedShort turns it back into -1.
  WriteShortToStream(stream, u"Type", uint16_t(item->Type));
  WriteShortToStream(stream, u"TestID", uint16_t(item->TestID));
  WriteShortToStream(stream, u"CustomID1", uint16_t(item->CustomID1));
  WriteShortToStream(stream, u"CustomID2", uint16_t(item->CustomID2));
  WritePointToStream(stream, u"Location", &item->Location);
  WritePointToStream(stream, u"Associate", &item->Associate);
  WriteShortToStream(stream, u"AssociateValid", item->AssociateValid);
  WritePointToStream(stream, u"DisplayLocation", &item->DisplayLocation);
  WritePointToStream(stream, u"GripLocation", &item->GripLocation);
  WriteLongToStream(stream, u"GripGlyph", item->GripGlyph);
  WriteLongToStream(stream, u"GripColour", item->GripColour);
  WriteShortToStream(stream, u"ValueType", uint16_t(item->ValueType));
  WritesCharToStream(stream, u"ShortText", item->ShortText);
  WritesCharToStream(stream, u"DisplayText", item->DisplayText);
  WritesCharToStream(stream, u"ActualValueText", item->ActualValueText);
  WritesCharToStream(stream, u"StandardValueText", item->StandardValueText);
  WritesCharToStream(stream, u"EntityName", item->EntityName);
  WritesCharToStream(stream, u"EntitySubName1", item->EntitySubName1);
  WritesCharToStream(stream, u"EntitySubName2", item->EntitySubName2);
  WriteShortToStream(stream, u"MinMax", uint16_t(item->MinMax));
  WriteLongToStream(stream, u"TextColour", item->TextColour);
  WriteDistanceToStream(stream, u"ActualValue", item->ActualValue);
  WriteDistanceToStream(stream, u"TestValue", item->TestValue);
}

// A signed 16-bit member read through the unsigned short field.
void ReadSignedShort(ReadStreamDetails *stream, const char16_t *name, int16_t *target) {
  // The local value starts from the member's present value and is copied back only after a
  // successful read, so a failed read leaves the member as it was.
  uint16_t value = uint16_t(*target);
  if (Ok(ReadShortFromStream(stream, name, &value))) *target = int16_t(value);
}

// One layout serves all data versions here. A field added to WriteWarningSymbol needs a version
// rule at the same place in this sequence, or older drawings would be read out of step from that
// field on.
void ReadWarningSymbol(ReadStreamDetails *stream, WarningSymbol *item) {
  ReadSignedShort(stream, u"Type", &item->Type);
  ReadSignedShort(stream, u"TestID", &item->TestID);
  ReadSignedShort(stream, u"CustomID1", &item->CustomID1);
  ReadSignedShort(stream, u"CustomID2", &item->CustomID2);
  ReadPointFromStream(stream, u"Location", &item->Location);
  ReadPointFromStream(stream, u"Associate", &item->Associate);
  ReadShortFromStream(stream, u"AssociateValid", &item->AssociateValid);
  ReadPointFromStream(stream, u"DisplayLocation", &item->DisplayLocation);
  ReadPointFromStream(stream, u"GripLocation", &item->GripLocation);
  ReadLongFromStream(stream, u"GripGlyph", &item->GripGlyph);
  ReadLongFromStream(stream, u"GripColour", &item->GripColour);
  ReadSignedShort(stream, u"ValueType", &item->ValueType);
  ReadsCharFromStream(stream, u"ShortText", &item->ShortText);
  ReadsCharFromStream(stream, u"DisplayText", &item->DisplayText);
  ReadsCharFromStream(stream, u"ActualValueText", &item->ActualValueText);
  ReadsCharFromStream(stream, u"StandardValueText", &item->StandardValueText);
  ReadsCharFromStream(stream, u"EntityName", &item->EntityName);
  ReadsCharFromStream(stream, u"EntitySubName1", &item->EntitySubName1);
  ReadsCharFromStream(stream, u"EntitySubName2", &item->EntitySubName2);
  ReadSignedShort(stream, u"MinMax", &item->MinMax);
  ReadLongFromStream(stream, u"TextColour", &item->TextColour);
  ReadDistanceFromStream(stream, u"ActualValue", &item->ActualValue);
  ReadDistanceFromStream(stream, u"TestValue", &item->TestValue);
}

void WriteControlEntity(WriteStreamDetails *stream, const ControlEntity *item) {
  WriteShortToStream(stream, u"ID", item->ID);
  WriteShortToStream(stream, u"ObjectType", item->ObjectType);
  WriteLongToStream(stream, u"ObjectID", item->ObjectID);
  WriteShortToStream(stream, u"Flags", item->Flags);
  WriteLongToStream(stream, u"Data", item->Data);
  WritesCharToStream(stream, u"Options", item->Options);
  WriteLongToStream(stream, u"ObjectIndex", item->ObjectIndex);
  WriteLongToStream(stream, u"ObjectCRC", item->ObjectCRC);
  WriteLongToStream(stream, u"CADObjectCRC", item->CADObjectCRC);
  // The point takes room in the data only when the flag is set. Flags must therefore be written
  // before it, because the reader decides from the flags it has just read whether a point follows.
  if (item->Flags & CONTROL_ElevationDatum) {
    WritePointToStream(stream, u"ElevationDatumPoint", &item->ElevationDatumPoint);
  }
  WriteCADObjectIdentifierToStream(stream, u"CADObjectID", &item->CADObjectID);
  WritesCharToStream(stream, u"ObjectGUID", item->ObjectGUID);
}

// The item grew over several data versions, and each test below guards the fields that one of them
// added. Data of version 92300 has Data, Options and the identifier, but neither the index and CRC
// longs (from 103000) nor the GUID (from 160017). Members without stored fields keep the zeros
// from the allocation.
void ReadControlEntity(ReadStreamDetails *stream, ControlEntity *item) {
  const int64_t version = StreamDataVersion(stream);
  ReadShortFromStream(stream, u"ID", &item->ID);
  ReadShortFromStream(stream, u"ObjectType", &item->ObjectType);
  ReadLongFromStream(stream, u"ObjectID", &item->ObjectID);
  ReadShortFromStream(stream, u"Flags", &item->Flags);
  if (version >= kControlDataFrom) {
    ReadLongFromStream(stream, u"Data", &item->Data);
    ReadsCharFromStream(stream, u"Options", &item->Options);
  }
  if (version >= kControlCRCsFrom) {
    ReadLongFromStream(stream, u"ObjectIndex", &item->ObjectIndex);
    ReadLongFromStream(stream, u"ObjectCRC", &item->ObjectCRC);
    ReadLongFromStream(stream, u"CADObjectCRC", &item->CADObjectCRC);
  }
  if (version >= kControlIdentifierFrom) {
    // Two conditions apply to the datum point: the data version and the flag. In data below 92300
    // the flag may be set, yet no point is read for it.
    if (item->Flags & CONTROL_ElevationDatum) {
      ReadPointFromStream(stream, u"ElevationDatumPoint", &item->ElevationDatumPoint);
    }
    // This is the plain reader, so an identifier from data below 100600 keeps object type 0. The
    // surface identifiers of the header use the variant that fills in a default type instead.
    ReadCADObjectIdentifierFromStream(stream, u"CADObjectID", &item->CADObjectID);
  }
  if (version >= kControlGUIDFrom) ReadsCharFromStream(stream, u"ObjectGUID", &item->ObjectGUID);
}

// A new zeroed item of the struct id, appended to list before its fields are read; status -1 when memory
// runs out.
void *NewTaggedItem(ReadStreamDetails *stream, int16_t structID, int32_t size, LinkedList *list) {
  void *item = ALLOCATE_RECORD(structID, size);
  if (!item) {
    // The callers skip the fields when they get null, and the error status then ends the loop in
    // ReadHostLists. Items linked earlier stay in their lists.
    stream->Status = STREAM_Error;
    return nullptr;
  }
  AddToLList(item, list);
  return item;
}

// Reads the sequence written by WriteHostListsToStream: a long naming the struct, the fields of
// that struct, the next long, and so on until a 0. The tag alone picks the list, so the kinds may
// be mixed in the data although the writer groups them. Within a list the stored order is kept, as
// each item is appended.
int32_t ReadHostLists(ReadStreamDetails *stream, HostInterfaceData *host, uint16_t ownerStructID) {
  int32_t tag = 0;
  ReadLongFromStream(stream, u"ObjectType", &tag);
  // Each item takes at least its tag from the data: more items than the data can hold is damage (a
  // number entered as an element answers every tag read alike, without end).
  for (int64_t items = 1; tag != 0 && Ok(stream->Status); ++items) {
    // The test comes before the switch, so a damaged sequence is stopped before memory is taken
    // for an item the data has no room for.
    if (!StreamCountFits(stream, items)) return stream->Status = STREAM_Error;
    switch (tag) {
      case STRUCTID_AuditException:
        if (auto *item = static_cast<AuditException *>(
                NewTaggedItem(stream, STRUCTID_AuditException, sizeof(AuditException), &host->AuditExceptions))) {
          // The owner is not part of the stored item. It comes from the caller, who knows which
          // kind of record this header belongs to.
          item->OwnerStructID = ownerStructID;
          ReadAuditException(stream, item);
        }
        break;
      case STRUCTID_WarningSymbol:
        if (auto *item = static_cast<WarningSymbol *>(
                NewTaggedItem(stream, STRUCTID_WarningSymbol, sizeof(WarningSymbol), &host->WarningSymbols))) {
          ReadWarningSymbol(stream, item);
        }
        break;
      case STRUCTID_ControlEntity:
        if (auto *item = static_cast<ControlEntity *>(
                NewTaggedItem(stream, STRUCTID_ControlEntity, sizeof(ControlEntity), &host->ControlEntities))) {
          ReadControlEntity(stream, item);
        }
        break;
      default:
        break;  // an unknown tag has no fields
    }
    // This read also follows an item that failed. The loop condition looks at the status as well
    // as the tag, so whatever is in tag then is not used.
    ReadLongFromStream(stream, u"ObjectType", &tag);
  }
  return stream->Status;
}

}  // namespace

// ---- Version check ----------------------------------------------------------------------------------

DataVersionCheckMembers DrawingDataVersionCheckMembers(DrawingSettings *settings) {
  // Without settings there is nowhere to remember a report: the check still refuses unsuitable
  // data, but it shows its message again for each record.
  if (!settings) return DataVersionCheckMembers{nullptr, nullptr, nullptr};
  // The initialisers are positional and must follow the member order of DataVersionCheckMembers.
  // They point into the settings, so the result may be used only while the settings exist and what
  // the check stores lands there directly.
  return DataVersionCheckMembers{&settings->NewerDataReported, &settings->HighestDataVersion,
                                 &settings->PreReleaseDataReported};
}

// Decides whether a record of the stream's data version may be read, using flags that outlive the
// single record. The first unsuitable record shows a message and sets a flag; later records then
// return before they reach a message box, so a drawing with thousands of such records reports
// once. The limits themselves are accepted: versions from kOldestDataVersion to
// kCurrentDataVersion pass.
int32_t ApplyDataVersionCheck(ReadStreamDetails *stream, const DataVersionCheckMembers &members) {
  if (!Ok(stream->Status)) return stream->Status;
  const int64_t version = StreamDataVersion(stream);
  // Zero is tested first because it means that no version was set. Further down it would count as
  // very old data and bring up a message about the drawing.
  if (version == 0) return stream->Status = STREAM_Error;
  // Once the flag is set, a record is refused even if its own version would be readable. The
  // highest version is still raised, so after the whole drawing has been walked it covers the
  // refused records too.
  if (members.NewerDataReported && *members.NewerDataReported) {
    RaiseHighestVersion(members, version);
    return stream->Status = STREAM_NewerData;
  }
  if (members.PreReleaseDataReported && *members.PreReleaseDataReported) return stream->Status = STREAM_Error;
  if (version > kCurrentDataVersion) {
    RaiseHighestVersion(members, version);
    ShowVersionMessage(kTextNewerDrawing, stream->DataVersion);
    if (members.NewerDataReported) *members.NewerDataReported = 1;
    // The status differs from STREAM_Error so that a caller can tell data of a later release from
    // damaged data.
    return stream->Status = STREAM_NewerData;
  }
  if (version < kOldestDataVersion) {
    DisplayCoreStringMsgBox(nullptr, kTextPreReleaseDrawing, 0, kWarningBox, nullptr, nullptr);
    if (members.NewerDataReported) *members.NewerDataReported = 1;
    if (members.PreReleaseDataReported) *members.PreReleaseDataReported = 1;
    return stream->Status = STREAM_Error;
  }
  return stream->Status;
}

// Has to run before ReadHostInterfaceDataFromStream. The writer puts "DataVersion" first, but the
// header reader does not read it: it starts at "SystemBetaVersion" and takes the version from the
// stream. The value is stored in the stream itself because the version rules of the later fields
// are tested against it.
int32_t CheckDataVersion(ReadStreamDetails *stream, HostInterfaceData *host) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!Ok(ReadLongFromStream(stream, u"DataVersion", &stream->DataVersion))) return stream->Status;
  return ApplyDataVersionCheck(stream, DrawingDataVersionCheckMembers(host ? host->Settings : nullptr));
}

// Unlike CheckDataVersion this reads nothing, so the caller must have set the stream's DataVersion
// beforehand. It also remembers nothing between calls: each unsuitable body shows its own message,
// with the library texts in place of the drawing texts.
int32_t CheckFileDataVersion(ReadStreamDetails *stream) {
  if (!Ok(stream->Status)) return stream->Status;
  const int64_t version = StreamDataVersion(stream);
  // A body without a version has nothing readable in it; it never passes as read.
  if (version == 0) return stream->Status = STREAM_Error;
  if (version > kCurrentDataVersion) {
    ShowVersionMessage(kTextNewerLibrary, stream->DataVersion);
    return stream->Status = STREAM_NewerData;
  }
  if (version < kOldestDataVersion) {
    DisplayCoreStringMsgBox(nullptr, kTextPreReleaseLibrary, 0, kWarningBox, nullptr, nullptr);
    return stream->Status = STREAM_Error;
  }
  return stream->Status;
}

// ---- Version data -------------------------------------------------------------------------------------

int32_t WriteVersionDataToStream(WriteStreamDetails *stream, const char16_t *name, const VersionDataBlock *block) {
  if (!Ok(stream->Status)) return stream->Status;
  BeginWriteStreamGroup(stream, name);
  WriteStringToStream(stream, u"HostDetails", gGlobals ? gGlobals->HostTitle : u"");
  // The list writer puts this release in front and skips it where it occurs later. Stored values
  // 1700, 1802, 1600 are written as 1802, 1700, 1600, 0. The block in memory is not changed, and a
  // null block gives 1802, 0.
  WriteLongListToStream(stream, u"SavedVersions", block ? block->SavedVersions : nullptr, kSavedVersionOfThisRelease,
                        kSavedVersionsWritten);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadVersionDataFromStream(ReadStreamDetails *stream, const char16_t *name, VersionDataBlock *block) {
  if (!Ok(stream->Status)) return stream->Status;
  // Stands in for a missing block, so that a caller who does not want the data still moves the
  // stream past the whole group.
  VersionDataBlock scratch{};
  VersionDataBlock *to = block ? block : &scratch;
  const int64_t version = StreamDataVersion(stream);
  BeginReadStreamGroup(stream, name);
  int32_t originalVersion = 0;
  // The original version is needed below to make up a list for very old data. The two texts have
  // no member any more and are read into nothing, just to reach "HostDetails".
  if (version < kLegacyVersionFieldsBefore) {
    ReadLongFromStream(stream, u"OriginalFileVersion", &originalVersion);
    ReadStringFromStream(stream, u"SourceVersion", nullptr, 0);
    ReadStringFromStream(stream, u"OSVersion", nullptr, 0);
  }
  ReadStringFromStream(stream, u"HostDetails", to->HostDetails, kHostDetailsChars);
  if (version >= kSavedVersionsFrom) {
    // The capacity counts the closing 0, so one value fewer than kSavedVersionsEntries can be
    // kept. Longer lists are read to their end and the surplus is dropped.
    ReadLongListFromStream(stream, u"SavedVersions", to->SavedVersions, kSavedVersionsEntries);
    // A null list with capacity 0 makes the list reader consume values up to the closing 0 without
    // storing them.
    if (version < kLegacyVersionFieldsBefore) ReadLongListFromStream(stream, u"SavedSerialNumbers", nullptr, 0);
  } else if (Ok(stream->Status)) {
    // Each known version is entered as a pair: -1, which FormatSavedVersions shows as "Unknown",
    // then the data version times 100. Version 80200 with original version 80100 gives -1,
    // 8020000, -1, 8010000, 0. If both are equal, the second pair is left out and the list is -1,
    // 8020000, 0. At most five entries are used, the closing 0 included.
    int32_t *list = to->SavedVersions;
    int32_t n = 0;
    list[n++] = -1;
    list[n++] = ClampToInt32(version * 100);
    if (originalVersion != stream->DataVersion) {
      list[n++] = -1;
      list[n++] = ClampToInt32(int64_t(originalVersion) * 100);
    }
    list[n] = 0;
  }
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

// ---- Header ---------------------------------------------------------------------------------------------

int32_t WriteHostListsToStream(WriteStreamDetails *stream, const LinkedList *auditExceptions,
                               const LinkedList *warningSymbols, const LinkedList *controlEntities) {
  if (!Ok(stream->Status)) return stream->Status;
  // A null list counts as an empty one. Each item is preceded by the struct id that ReadHostLists
  // uses to choose the list and the field reader.
  for (auto *item = auditExceptions ? static_cast<const AuditException *>(auditExceptions->Head) : nullptr;
       item && Ok(stream->Status); item = NextRecord(item)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_AuditException);
    WriteAuditException(stream, item);
  }
  for (auto *item = warningSymbols ? static_cast<const WarningSymbol *>(warningSymbols->Head) : nullptr;
       item && Ok(stream->Status); item = NextRecord(item)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_WarningSymbol);
    WriteWarningSymbol(stream, item);
  }
  for (auto *item = controlEntities ? static_cast<const ControlEntity *>(controlEntities->Head) : nullptr;
       item && Ok(stream->Status); item = NextRecord(item)) {
    WriteLongToStream(stream, u"ObjectType", STRUCTID_ControlEntity);
    WriteControlEntity(stream, item);
  }
  // The 0 is written even when all three lists are empty, because the reader expects at least one
  // tag. Without it the reader would take the next field of the record for a tag.
  return WriteLongToStream(stream, u"ObjectType", 0);
}

// Writes the fields straight into the caller's record; the name is not used and no group is
// opened. The host is not const because writing clears the change mark in LinkedFlags.
// ReadHostInterfaceDataFromStream must stay in step with this order.
int32_t WriteHostInterfaceDataToStream(WriteStreamDetails *stream, const char16_t *, HostInterfaceData *host) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!host) return stream->Status = STREAM_Error;
  const int32_t releaseLevel = gGlobals ? gGlobals->ReleaseLevel : 0;
  // The sign tells whether the writing program had a nonzero release level: level 0 stores the
  // current version as it is, and another level stores it negated. The version rules work on the
  // absolute value.
  stream->DataVersion = releaseLevel != 0 ? -kCurrentDataVersion : kCurrentDataVersion;
  WriteLongToStream(stream, u"DataVersion", stream->DataVersion);
  WriteLongToStream(stream, u"SystemBetaVersion", releaseLevel);
  WriteVersionDataToStream(stream, u"VersionData", &host->VersionData);
  WriteLongToStream(stream, u"ID", host->ID);
  // The style's own id takes precedence once reporting styles exist; until then the stored id stands.
  WriteLongToStream(stream, u"ReportingStyleID", host->ReportingStyleID);
  WritesCharToStream(stream, u"Title", host->Title);
  WritesCharToStream(stream, u"Comment", host->Comment);
  WritesCharToStream(stream, u"Draftsman", host->Draftsman);
  WritesCharToStream(stream, u"Description", host->Description);
  WritesCharToStream(stream, u"StatusText", host->StatusText);
  WriteShortToStream(stream, u"DrivingConvention", host->DrivingConvention);
  WriteShortToStream(stream, u"UpdateCounter", host->UpdateCounter);
  WriteShortToStream(stream, u"LayeringConvention", host->LayeringConvention);
  WriteShortToStream(stream, u"UpdateCounterAtLastAudit", host->UpdateCounterAtLastAudit);
  WriteLongToStream(stream, u"LevelNumber", host->LevelNumber);
  WriteUnitToStream(stream, u"DrawingUnits", host->DrawingUnits);
  WriteDistanceToStream(stream, u"DBUnitToDwgDistanceFactor", host->DBUnitToDwgDistanceFactor);
  WriteDoubleToStream(stream, u"UnitToDUFactor", host->UnitToDUFactor);
  // The stored flags still carry the change mark; it is cleared in memory only after this field
  // was written. If the write fails, the mark stays set.
  if (Ok(WriteShortToStream(stream, u"LinkedFlags", host->LinkedFlags))) host->LinkedFlags &= ~LINKED_ChangeMark;
  WriteLongToStream(stream, u"SurfaceFlags", host->SurfaceFlags);
  WriteCADObjectIdentifierToStream(stream, u"SurfaceCADObjectID", &host->SurfaceCADObjectID);
  WriteCADObjectIdentifierToStream(stream, u"EGSurfaceCADObjectID", &host->EGSurfaceCADObjectID);
  return WriteHostListsToStream(stream, &host->AuditExceptions, &host->WarningSymbols, &host->ControlEntities);
}

// Expects the stream to hold a checked data version already, see CheckDataVersion. All layouts
// share one path, with version tests where fields were added, dropped or resized. Stored fields
// that no longer have a member are still read, since skipping one would shift everything after it.
int32_t ReadHostInterfaceDataFromStream(ReadStreamDetails *stream, const char16_t *name, HostInterfaceData *host,
                                        uint16_t ownerStructID) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!host) return stream->Status = STREAM_Error;
  const int64_t version = StreamDataVersion(stream);
  // Set before the first field is read, so a header that fails halfway carries the mark as well.
  host->ReadFromStream = 1;
  // The writer's release level is no concern of the running program: read and dropped.
  int32_t releaseLevel = 0;
  ReadLongFromStream(stream, u"SystemBetaVersion", &releaseLevel);
  ReadVersionDataFromStream(stream, u"VersionData", &host->VersionData);
  ReadLongFromStream(stream, u"ID", &host->ID);
  ReadLongFromStream(stream, u"ReportingStyleID", &host->ReportingStyleID);
  ReadsCharFromStream(stream, u"Title", &host->Title);
  ReadsCharFromStream(stream, u"Comment", &host->Comment);
  ReadsCharFromStream(stream, u"Draftsman", &host->Draftsman);
  ReadsCharFromStream(stream, u"Description", &host->Description);
  ReadsCharFromStream(stream, u"StatusText", &host->StatusText);
  ConvertLegacyLineBreaks(stream, &host->Description);
  ConvertLegacyLineBreaks(stream, &host->Comment);
  if (version < kFourShortsFrom) {
    // In the old layout the two conventions follow each other directly as longs. The later layout
    // has shorts with a counter after each convention, which is why the branches differ in order
    // as well as in width.
    ReadLongAsShortFromStream(stream, u"DrivingConvention", &host->DrivingConvention);
    ReadLongAsShortFromStream(stream, u"LayeringConvention", &host->LayeringConvention);
    // Old data says nothing about the counters, so both start equal at 0. After a failed read they
    // are left alone.
    if (Ok(stream->Status)) host->UpdateCounter = host->UpdateCounterAtLastAudit = 0;
  } else {
    ReadShortFromStream(stream, u"DrivingConvention", &host->DrivingConvention);
    ReadShortFromStream(stream, u"UpdateCounter", &host->UpdateCounter);
    ReadShortFromStream(stream, u"LayeringConvention", &host->LayeringConvention);
    ReadShortFromStream(stream, u"UpdateCounterAtLastAudit", &host->UpdateCounterAtLastAudit);
  }
  ReadLongFromStream(stream, u"LevelNumber", &host->LevelNumber);
  ReadUnitFromStream(stream, u"DrawingUnits", &host->DrawingUnits);
  ReadDistanceFromStream(stream, u"DBUnitToDwgDistanceFactor", &host->DBUnitToDwgDistanceFactor);
  ReadDoubleFromStream(stream, u"UnitToDUFactor", &host->UnitToDUFactor);
  if (version < kLegacyScaleFieldsBefore) {
    // Three fields without a member today. The null targets only move the stream on to the flags.
    ReadPointFromStream(stream, u"RandomizedDistance", nullptr);
    ReadDistanceFromStream(stream, u"VerticalAngleFactor", nullptr);
    ReadDistanceFromStream(stream, u"HorozantalAngleFactor", nullptr);
  }
  if (version < kFourShortsFrom) {
    if (Ok(stream->Status)) {
      // Data below 89501 stores no flags at all, so values already in the host must not survive as
      // if they had been read.
      host->LinkedFlags = 0;
      host->SurfaceFlags = 0;
    }
  } else {
    // Applies to versions 89501 to 90000, as this branch excludes older data. Version 89900 reads
    // this extra short, then both flag fields, and then goes straight to the lists because its
    // identifiers do not exist yet.
    if (version < kLegacyFlagShortBefore) ReadShortFromStream(stream, name, nullptr);
    ReadShortFromStream(stream, u"LinkedFlags", &host->LinkedFlags);
    ReadLongFromStream(stream, u"SurfaceFlags", &host->SurfaceFlags);
    if (version >= kSurfaceIdentifiersFrom) {
      // Identifiers exist from 92300 but store their type only from 100600. For the versions
      // between, a valid identifier without a type is taken to be a civil surface. Below 92300
      // both members are left as they are.
      ReadCADObjectIdentifierWithDefaultTypeFromStream(stream, u"SurfaceCADObjectID", &host->SurfaceCADObjectID);
      ReadCADObjectIdentifierWithDefaultTypeFromStream(stream, u"EGSurfaceCADObjectID", &host->EGSurfaceCADObjectID);
    }
  }
  return ReadHostLists(stream, host, ownerStructID);
}

// ---- Version texts ----------------------------------------------------------------------------------

char16_t *FormatSavedVersions(const HostInterfaceData *host, char16_t *buffer, size_t bufferChars) {
  // With no room for even the closing zero, the buffer goes back untouched. In other cases it is
  // emptied first, so a null host or an empty list gives an empty text.
  if (!buffer || bufferChars == 0) return buffer;
  buffer[0] = 0;
  if (!host) return buffer;
  // Both limits are needed: the 0 ends a normal list, and the entry count ends one that fills the
  // array without a 0.
  for (int32_t i = 0; i < kSavedVersionsEntries && host->VersionData.SavedVersions[i] != 0; ++i) {
    // Sixteen characters are enough: the longest number, -2147483648, takes eleven and the closing
    // zero one more.
    char16_t item[16];
    const int32_t value = host->VersionData.SavedVersions[i];
    if (value == -1) {
      WStrCpy(item, 16, u"Unknown");
    } else {
      WFormat(item, 16, u"%li", value);
    }
    // The comma goes in front of each item except the first, so none is left at the end. The list
    // -1, 8020000, 0 becomes "Unknown,8020000".
    if (i > 0) WStrCat(buffer, bufferChars, u",");
    WStrCat(buffer, bufferChars, item);
  }
  return buffer;
}

// ---- Check longs ------------------------------------------------------------------------------------------

namespace {
// Writer and reader take the names from this one table, so a check long cannot be written under
// one name and looked up under another.
const char16_t *const kCheckLongNames[4] = {u"CheckLong1", u"CheckLong2", u"CheckLong3", u"CheckLong4"};
}  // namespace

int32_t WriteCheckLongsToStream(WriteStreamDetails *stream, const int32_t expected[4]) {
  for (int32_t i = 0; i < 4; ++i) WriteLongToStream(stream, kCheckLongNames[i], expected[i]);
  return stream->Status;
}

// Compares four longs with the values the caller expects, to notice data that broke off or got out
// of step earlier. The expected values must be the ones given to WriteCheckLongsToStream.
int32_t ReadCheckLongsFromStream(ReadStreamDetails *stream, const int32_t expected[4]) {
  bool whole = true;
  for (int32_t i = 0; i < 4; ++i) {
    int32_t value = 0;
    ReadLongFromStream(stream, kCheckLongNames[i], &value);
    // The read stands outside this test, so all four longs are consumed even after the first
    // mismatch.
    whole = whole && value == expected[i];
  }
  // An earlier failure keeps its own status and is not logged as truncation. Only longs that were
  // read successfully but differ become an error here.
  if (Ok(stream->Status) && !whole) {
    EventLog(__FILE__, __LINE__, u"Data is truncated", nullptr, nullptr, nullptr);
    stream->Status = STREAM_Error;
  }
  return stream->Status;
}
