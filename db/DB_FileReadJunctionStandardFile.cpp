/*
** The body of junction standards files and its records: the file record, users, groups and standards
** (see DB_FileReadJunctionStandardFile.h), and the container's junction-standard file kind.
*/
#include "db/DB_FileReadJunctionStandardFile.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_FileReadJunctionStandards.h"
#include "db/DB_FileReadLibrary.h"
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <algorithm>
#include <iterator>

namespace {

using recordstream::Fail;
using recordstream::Ok;
using recordstream::Version;

// Every entry made through this helper carries the same file and line, those of the helper itself,
// so the log alone does not tell which caller found the data corrupt.
void LogCorrupt() { EventLog(__FILE__, __LINE__, u"Data is corrupt", nullptr, nullptr, nullptr); }

// Version rules (absolute data version).
constexpr int64_t kGUIDFrom = 150051;
// Standards and the file record gate only the three texts on this version, but a group also gates
// Notes, Source, GUID and IsNotes on it. In data 160000 a standard therefore reads its stored
// GUID, while a group gets a new one.
constexpr int64_t kTextsFrom = 180133;  // Description, WebSite, PictureFilename; a group's texts
// Gates Options as well as SubType.
constexpr int64_t kSubTypeFrom = 102100;
constexpr int64_t kRegionCodeFrom = 103000;
// Gates the table, equation and visibility lists together; older standards keep the lists their
// new record started with.
constexpr int64_t kListsFrom = 92200;

// A value of the standard's Type field, not a struct id. A design block needs both this Type and a
// record of struct id 1503, which is why writer and reader test the two separately.
constexpr int32_t kRoundaboutType = 20;
constexpr uint32_t kTextStandardFileOpened = 11125;
// The container's block code is the same number as the tag of the file record inside the block, so
// 1510 turns up at two levels of a binary file.
constexpr int32_t kJunctionStandardBlock = STRUCTID_JunctionStandardFile;  // 1510

bool IsRecordOf(const void *record, int32_t structID) { return record && RecordHeader(record)->StructID == structID; }

// Makes no version test of its own: callers must have checked kTextsFrom first, or a binary stream
// of older data would be read out of step.
void ReadNewerTexts(ReadStreamDetails *stream, LibraryStandard *head) {
  ReadsCharFromStream(stream, u"Description", &head->Description);
  ReadsCharFromStream(stream, u"WebSite", &head->WebSite);
  ReadsCharFromStream(stream, u"PictureFilename", &head->PictureFilename);
}
// Needs no version test, because the body writer stamps the stream with the current data version.
// The order must stay that of ReadNewerTexts.
void WriteNewerTexts(WriteStreamDetails *stream, const LibraryStandard *head) {
  WritesCharToStream(stream, u"Description", head->Description);
  WritesCharToStream(stream, u"WebSite", head->WebSite);
  WritesCharToStream(stream, u"PictureFilename", head->PictureFilename);
}

// "GUID" from 150051 on; older data get a new one.
void ReadGUID(ReadStreamDetails *stream, LibraryStandard *head) {
  // The GUID of older data is made up at read time, so reading the same old file twice gives two
  // different ones. The status test keeps a stream that has already failed from handing one out.
  if (Version(stream) >= kGUIDFrom) ReadsCharFromStream(stream, u"GUID", &head->GUID);
  else if (Ok(stream->Status)) GetsCharGUID(&head->GUID);
}

// The head a standard and its file share, in stored order. The reader stops short of "Flags", which the
// two callers read at different points around converting line breaks.
void WriteStandardHead(WriteStreamDetails *stream, const LibraryStandard &h) {
  // The order of these calls is the stored format. A field added or moved here must be added or
  // moved in ReadStandardHead too, behind a version test so that older data still read.
  WriteVersionDataToStream(stream, u"VersionData", &h.VersionData);
  WriteLongToStream(stream, u"ParentID", h.ParentID);
  WriteLongToStream(stream, u"ID", h.ID);
  WritesCharToStream(stream, u"Name", h.Name);
  WritesCharToStream(stream, u"Notes", h.Notes);
  WritesCharToStream(stream, u"Source", h.Source);
  WriteNewerTexts(stream, &h);
  WritesCharToStream(stream, u"GUID", h.GUID);
  // The cast only changes the type: the readers cast back to uint32_t, so a flag in the top bit
  // survives as a negative number in the stream.
  WriteLongToStream(stream, u"Flags", int32_t(h.Flags));
}
void ReadStandardHead(ReadStreamDetails *stream, LibraryStandard *head) {
  ReadVersionDataFromStream(stream, u"VersionData", &head->VersionData);
  ReadLongFromStream(stream, u"ParentID", &head->ParentID);
  ReadLongFromStream(stream, u"ID", &head->ID);
  ReadsCharFromStream(stream, u"Name", &head->Name);
  ReadsCharFromStream(stream, u"Notes", &head->Notes);
  ReadsCharFromStream(stream, u"Source", &head->Source);
  // Data 160000 skip the three texts and read the GUID; data 150000 skip the texts and get a new
  // GUID; data 180133 read everything.
  if (Version(stream) >= kTextsFrom) ReadNewerTexts(stream, head);
  ReadGUID(stream, head);
}

// Works on the two texts in place, so it must run after both have been read. Name, Source and
// WebSite stay as stored.
void ConvertLineBreaks(ReadStreamDetails *stream, LibraryStandard *head) {
  ConvertLegacyLineBreaks(stream, &head->Description);
  ConvertLegacyLineBreaks(stream, &head->Notes);
}

// Shows the name of the file, not of the item just read. That name is known by then because the
// file record is written, and in JSON visited, ahead of the groups and standards.
void ShowProgress(const LibraryStandardFile *file) { ShowFileReadProgress(file->Head.Name); }

}  // namespace

// ---- Writing -------------------------------------------------------------------------------------------------

int32_t WriteJunctionStandardGroupToStream(WriteStreamDetails *stream, const char16_t *name,
                                           LibraryStandardGroup *group) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!group) return Fail(stream);
  const LibraryStandard &h = group->Head;
  BeginWriteStreamGroup(stream, name);
  // A group cannot use WriteStandardHead: its record has no VersionData, and its Flags come before
  // Notes instead of after the GUID.
  WriteLongToStream(stream, u"ParentID", h.ParentID);
  WriteLongToStream(stream, u"ID", h.ID);
  WritesCharToStream(stream, u"Name", h.Name);
  WriteLongToStream(stream, u"Flags", int32_t(h.Flags));
  WritesCharToStream(stream, u"Notes", h.Notes);
  WritesCharToStream(stream, u"Source", h.Source);
  WriteNewerTexts(stream, &h);
  WritesCharToStream(stream, u"GUID", h.GUID);
  WriteLongToStream(stream, u"IsNotes", group->IsNotes ? 1 : 0);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Stored order: head, the standard's own fields, the design block if there is one, the end tag,
// then the three lists. ReadJunctionStandardFromStream takes the same steps, so a change to one
// needs the matching change in the other.
int32_t WriteJunctionStandardToStream(WriteStreamDetails *stream, const char16_t *name, JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard) return Fail(stream);
  const LibraryStandard &h = standard->Head;
  BeginWriteStreamGroup(stream, name);
  WriteStandardHead(stream, h);
  WriteUnitToStream(stream, u"EditingUnits", standard->EditingUnits);
  WriteLongToStream(stream, u"Type", standard->Type);
  WriteLongToStream(stream, u"SubType", standard->SubType);
  WriteLongToStream(stream, u"Options", int32_t(standard->Options));
  WritesCharToStream(stream, u"RegionCode", standard->RegionCode);
  // Only a roundabout standard's record has room for the block.
  if (standard->Type == kRoundaboutType && IsRecordOf(standard, STRUCTID_JunctionStandard_Roundabout))
    WriteRoundaboutDesignStandardToStream(stream, u"RoundaboutStandard", standard);
  // Written with or without a design block. After a block it ends the chain of section tags;
  // without one it stands alone, and the reader takes it in its other branch.
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", 0);
  WriteTableDataListToStream(stream, u"TableDataList", &standard->TableDataList);
  WriteEquationDataListToStream(stream, u"EquationDataList", &standard->EquationDataList);
  WriteVisibilityStandardListToStream(stream, u"VisibilityList", &standard->VisibilityList);
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// Called for the content of a standards file by WriteJunctionStandardDetailsToStream, which adds
// the version in front and the end tag and check words behind. On its own it writes neither.
int32_t WriteJunctionStandardFileToStream(WriteStreamDetails *stream, const char16_t *name, LibraryStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  const LibraryStandard &h = file->Head;
  BeginWriteStreamGroup(stream, name);
  // First tag of the item chain. The read loop picks the record to make from each such tag, and
  // 1510 coming first gives the file its name before any other item is read.
  if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", STRUCTID_JunctionStandardFile);
  BeginWriteStreamGroup(stream, u"RoundaboutStandardFile");
  WriteStandardHead(stream, h);
  EndWriteStreamGroup(stream, u"RoundaboutStandardFile");
  for (auto *u = static_cast<User *>(file->Users.Head); u && Ok(stream->Status); u = NextRecord(u)) {
    // A deleted user stays in the list in memory but is left out of the stream, so it is gone once
    // the file is read again.
    if (u->General.Deleted) continue;
    // The array is opened and closed around each element, so a file without users writes no array
    // at all.
    BeginWriteStreamArray(stream, u"Users", true);
    WriteUserToStream(stream, u"User", u);
    EndWriteStreamArray(stream, u"Users", true);
  }
  // One list holds groups and standards mixed, hence the untyped pointer and the look at StructID.
  // Binary data keep the mixed order. JSON splits it into two arrays: standard A, group G,
  // standard B are read back as G, A, B. A record of any other struct id is passed over without an
  // error.
  for (void *record = file->Records.Head; record && Ok(stream->Status); record = RecordHeader(record)->Next) {
    const int32_t id = RecordHeader(record)->StructID;
    if (id == STRUCTID_JunctionStandardGroup) {
      BeginWriteStreamArray(stream, u"StandardGroups", true);
      if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", id);
      WriteJunctionStandardGroupToStream(stream, u"JunctionStandardGroup", static_cast<LibraryStandardGroup *>(record));
      EndWriteStreamArray(stream, u"StandardGroups", true);
    } else if (id == STRUCTID_JunctionStandard_Roundabout || id == STRUCTID_JunctionStandard_Intersection) {
      BeginWriteStreamArray(stream, u"Standards", true);
      if (!stream->IsJson) WriteLongToStream(stream, u"ObjectType", id);
      WriteJunctionStandardToStream(stream, u"JunctionStandard", static_cast<JunctionStandard *>(record));
      EndWriteStreamArray(stream, u"Standards", true);
    }
  }
  EndWriteStreamGroup(stream, name);
  // Only a good stream updates the saved counter and clears the flag; if the status is bad at this
  // point, both stay as they were.
  if (Ok(stream->Status)) {
    file->IDCounterAtWrite = file->IDCounter;
    file->Modified = 0;
  }
  return stream->Status;
}

int32_t WriteJunctionStandardDetailsToStream(WriteStreamDetails *stream, const char16_t *name,
                                             LibraryStandardFile *file) {
  // A null file marks the stream failed but does not return, so the group opened below is still
  // closed.
  if (!file && Ok(stream->Status)) Fail(stream);
  BeginWriteStreamGroup(stream, name);
  // Set on the stream before any content, so that the writers called from here work with the same
  // version that is stored on the next line.
  stream->DataVersion = kCurrentDataVersion;
  WriteLongToStream(stream, u"DataVersion", kCurrentDataVersion);
  WriteDataUnitsToStream(stream, u"FileType");
  if (file) WriteJunctionStandardFileToStream(stream, u"StandardDetails", file);
  // The 0 ends the reader's item loop, and the four words after it let the reader tell a complete
  // body from one that was cut short or read out of step. JSON marks its own ends and needs
  // neither.
  if (!stream->IsJson) {
    WriteLongToStream(stream, u"ObjectType", 0);
    WriteLongToStream(stream, u"check[0]", kJunctionStandardFileCheckLongs[0]);
    WriteLongToStream(stream, u"check[1]", kJunctionStandardFileCheckLongs[1]);
    WriteLongToStream(stream, u"check[2]", kJunctionStandardFileCheckLongs[2]);
    WriteLongToStream(stream, u"check[3]", kJunctionStandardFileCheckLongs[3]);
  }
  EndWriteStreamGroup(stream, name);
  return stream->Status;
}

// ---- Reading -------------------------------------------------------------------------------------------------

int32_t ReadJunctionStandardFileFromStream(ReadStreamDetails *stream, const char16_t *, LibraryStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  LibraryStandard &h = file->Head;
  ReadStandardHead(stream, &h);
  // Flags is unsigned but stored as a signed long, so it goes through a local. It is assigned only
  // after a good read, which leaves the old value in place on failure.
  int32_t flags = int32_t(h.Flags);
  if (Ok(ReadLongFromStream(stream, u"Flags", &flags))) h.Flags = uint32_t(flags);
  ConvertLineBreaks(stream, &h);
  return stream->Status;
}

int32_t ReadJunctionStandardGroupFromStream(ReadStreamDetails *stream, const char16_t *name,
                                            LibraryStandardGroup *group) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!group) return Fail(stream);
  LibraryStandard &h = group->Head;
  BeginReadStreamGroup(stream, name);
  ReadLongFromStream(stream, u"ParentID", &h.ParentID);
  ReadLongFromStream(stream, u"ID", &h.ID);
  ReadsCharFromStream(stream, u"Name", &h.Name);
  int32_t flags = int32_t(h.Flags);
  if (Ok(ReadLongFromStream(stream, u"Flags", &flags))) h.Flags = uint32_t(flags);
  // Older groups end after Flags, so nothing more may be read for them. They keep the texts and
  // IsNotes their new record started with and get a fresh GUID.
  if (Version(stream) >= kTextsFrom) {
    ReadsCharFromStream(stream, u"Notes", &h.Notes);
    ReadsCharFromStream(stream, u"Source", &h.Source);
    ReadNewerTexts(stream, &h);
    ReadsCharFromStream(stream, u"GUID", &h.GUID);
    int32_t isNotes = 0;
    // Any stored value other than 0 becomes 1, so 5 in the stream is held, and later written, as
    // 1.
    if (Ok(ReadLongFromStream(stream, u"IsNotes", &isNotes))) group->IsNotes = isNotes != 0 ? 1 : 0;
    ConvertLineBreaks(stream, &h);
  } else if (Ok(stream->Status)) {
    GetsCharGUID(&h.GUID);
  }
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadJunctionStandardFromStream(ReadStreamDetails *stream, const char16_t *name, JunctionStandard *standard) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!standard) return Fail(stream);
  const int64_t v = Version(stream);
  LibraryStandard &h = standard->Head;
  BeginReadStreamGroup(stream, name);
  ReadStandardHead(stream, &h);
  ConvertLineBreaks(stream, &h);
  int32_t flags = int32_t(h.Flags);
  if (Ok(ReadLongFromStream(stream, u"Flags", &flags))) h.Flags = uint32_t(flags);
  ReadUnitFromStream(stream, u"EditingUnits", &standard->EditingUnits);
  ReadLongFromStream(stream, u"Type", &standard->Type);
  // Each gate leaves the fields of a too old standard as the new record had them. Data 102500, for
  // example, read SubType, Options and the lists, but no RegionCode, and their GUID is a new one.
  if (v >= kSubTypeFrom) {
    ReadLongFromStream(stream, u"SubType", &standard->SubType);
    int32_t options = int32_t(standard->Options);
    if (Ok(ReadLongFromStream(stream, u"Options", &options))) standard->Options = uint32_t(options);
  }
  if (v >= kRegionCodeFrom) ReadsCharFromStream(stream, u"RegionCode", &standard->RegionCode);
  // The stored Type decides here, not the struct id: a 1503 record whose Type is not 20 takes the
  // other branch and reads no block. Type must therefore be read before this point.
  if (Ok(stream->Status) && standard->Type == kRoundaboutType) {
    // Sound behaviour: an intersection's record has no room for a design block.
    if (!IsRecordOf(standard, STRUCTID_JunctionStandard_Roundabout)) Fail(stream);
    ReadRoundaboutDesignStandardFromStream(stream, u"RoundaboutStandard", standard);
  } else if (!stream->IsJson) {
    ReadLongFromStream(stream, u"ObjectType", nullptr);  // the block's end tag, without a block
  }
  if (v >= kListsFrom) {
    ReadTableDataListFromStream(stream, u"TableDataList", standard, &standard->TableDataList);
    ReadEquationDataListFromStream(stream, u"EquationDataList", standard, &standard->EquationDataList);
    ReadVisibilityStandardListFromStream(stream, u"VisibilityList", standard, &standard->VisibilityList);
  }
  // Validation needs the complete standard, lists included, so it comes last and is skipped when
  // any read before it failed.
  if (Ok(stream->Status)) ValidateJunctionStandard(standard);
  EndReadStreamGroup(stream, name);
  return stream->Status;
}

int32_t ReadJunctionStandardItemFromStream(ReadStreamDetails *stream, int32_t tag, LibraryStandardFile *file,
                                           DrawingSettings *settings) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  // The tag alone chooses the record to make; its contents are read afterwards. Both forms come
  // through here, binary from the tag loop and JSON from the section walk.
  switch (tag) {
    case STRUCTID_User: {
      auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
      if (!user) return Fail(stream);
      user->Header.Owner = file;
      // Linked into the file before its fields are read, so the file already holds the user if the
      // read fails halfway.
      AddToLList(user, &file->Users);
      ReadUserFromStream(stream, u"User", user);
      // Keeps the counter at the highest ID seen: with the counter at 7, a user with ID 12 raises
      // it to 12, and one with ID 3 leaves it at 7.
      file->IDCounter = std::max(file->IDCounter, user->General.ID);
      break;
    }
    case STRUCTID_JunctionStandard_Roundabout:
    case STRUCTID_JunctionStandard_Intersection: {
      // The tag fixes the kind of record before Type is known. If a 1507 record then turns out to
      // hold Type 20, ReadJunctionStandardFromStream fails the stream.
      JunctionStandard *standard = NewJunctionStandard(file, tag, &file->Head, settings, nullptr);
      if (!standard) return Fail(stream);
      ReadJunctionStandardFromStream(stream, u"JunctionStandard", standard);
      if (Ok(stream->Status)) ShowProgress(file);
      break;
    }
    case STRUCTID_JunctionStandardFile:
      ReadJunctionStandardFileFromStream(stream, u"RoundaboutStandardFile", file);
      // Records that an item with tag 1510 was met, whatever the status of its read.
      file->FileRecordRead = 1;
      break;
    case STRUCTID_JunctionStandardGroup: {
      LibraryStandardGroup *group = NewJunctionStandardGroup(file, &file->Head, nullptr);
      if (!group) return Fail(stream);
      ReadJunctionStandardGroupFromStream(stream, u"JunctionStandardGroup", group);
      if (Ok(stream->Status)) ShowProgress(file);
      break;
    }
    default:
      // An unknown tag has to end the read: nothing here tells how long its content is, so the
      // next tag could not be found.
      return Fail(stream);
  }
  return stream->Status;
}

int32_t ReadJunctionStandardJsonItemsFromStream(ReadStreamDetails *stream, LibraryStandardFile *file,
                                                DrawingSettings *settings) {
  // JSON elements carry no ObjectType, so the order and the tags come from this table. The file
  // record leads because progress display needs its name. 1507 has no entry: standards are read
  // under 1503, whose record has room for a design block.
  static const int32_t kSections[] = {STRUCTID_JunctionStandardFile, STRUCTID_JunctionStandardGroup,
                                      STRUCTID_JunctionStandard_Roundabout, STRUCTID_User};
  // The item's return value can be dropped because the stream keeps the status.
  return ReadStreamSections(stream, kSections, int32_t(std::size(kSections)), [&](int32_t tag) {
    ReadJunctionStandardItemFromStream(stream, tag, file, settings);
  });
}

int32_t FinishJunctionStandardFileRead(LibraryStandardFile *file) {
  if (!file) return 1;
  file->Modified = 0;
  ValidateJunctionStandardFile(file);
  // Copied last, so that it matches whatever counter validation leaves behind.
  file->IDCounterAtWrite = file->IDCounter;
  return 1;
}

int32_t ReadJunctionStandardDetailsFromStream(ReadStreamDetails *stream, const char16_t *name,
                                              LibraryStandardFile *file) {
  if (!Ok(stream->Status)) return stream->Status;
  if (!file) return Fail(stream);
  // Stays 0 if the read gives nothing, which the test for version 0 below then catches.
  int32_t version = 0;
  ReadLongFromStream(stream, u"DataVersion", &version);
  if (Ok(stream->Status)) stream->DataVersion = version;
  // Read into a local, so that a body rejected for having no version does not change the units the
  // file already has.
  uint32_t units = file->DataUnits;
  ReadDataUnitsFromStream(stream, u"FileType", &units);
  if (Ok(stream->Status) && Version(stream) == 0) {
    // Sound behaviour: a body without a version holds nothing readable; it never passes as read, and the
    // file keeps what it had.
    Fail(stream);
    LogCorrupt();
    return stream->Status;
  }
  file->DataUnits = units;
  CheckFileDataVersion(stream);
  // From here on the old content is gone, even if the version check just above has failed the
  // stream. The read steps below then have a bad status to stop on, and the file ends up empty.
  ReleaseJunctionStandardFileData(file);
  BeginReadStreamGroup(stream, name);
  if (stream->IsJson) {
    ReadJunctionStandardJsonItemsFromStream(stream, file, nullptr);
  } else {
    int32_t tag = 0;
    ReadLongFromStream(stream, u"ObjectType", &tag);
    // Tags 1510, 1511, 1503, 0 read three items and stop at the 0. Each item must use up exactly
    // its own data, or the next tag is taken from the wrong place.
    while (Ok(stream->Status) && tag != 0) {
      ReadJunctionStandardItemFromStream(stream, tag, file, nullptr);
      // Cleared before the next read, so that a tag that could not be read ends the loop instead
      // of repeating the last item.
      tag = 0;
      if (Ok(stream->Status)) ReadLongFromStream(stream, u"ObjectType", &tag);
    }
  }
  EndReadStreamGroup(stream, name);
  if (Ok(stream->Status) && !stream->IsJson) {
    int32_t check[4] = {};
    ReadLongFromStream(stream, u"check0", &check[0]);
    ReadLongFromStream(stream, u"check1", &check[1]);
    ReadLongFromStream(stream, u"check2", &check[2]);
    ReadLongFromStream(stream, u"check3", &check[3]);
    // All four words must match in order. A mismatch fails the stream although every item was
    // read, and the log then gets two entries, this one and the general one below.
    if (Ok(stream->Status) && !std::equal(std::begin(check), std::end(check), std::begin(kJunctionStandardFileCheckLongs))) {
      EventLog(__FILE__, __LINE__, u"Data is truncated", nullptr, nullptr, nullptr);
      Fail(stream);
    }
  }
  // Counter, flag and validation are dealt with only after the check words have matched, so a
  // failed body is never finished as if it were complete.
  if (Ok(stream->Status)) FinishJunctionStandardFileRead(file);
  else LogCorrupt();
  return stream->Status;
}

// ---- Files ------------------------------------------------------------------------------------------------------

namespace {

// Block 1510: the body read into the file made for it (a second block is read into the same record).
int32_t ReadJunctionStandardBlock(ReadStreamDetails *stream, int32_t, uint32_t, void *context) {
  // The context is the address of the caller's pointer, not a file. The record is made on the
  // first block, and the caller owns it from then on, even when this read fails.
  auto **made = static_cast<LibraryStandardFile **>(context);
  if (!*made) *made = NewJunctionStandardFile(nullptr, nullptr);
  if (!*made) return stream->Status = STREAM_Error;
  return ReadJunctionStandardDetailsFromStream(stream, u"StandardDetails", *made);
}

}  // namespace

int32_t ReadInJunctionStandard(const char16_t *path, int32_t, int32_t *supersededCompression,
                               LibraryStandardFile **file) {
  EventLog(__FILE__, __LINE__, u"ReadInJunctionStandard", path, nullptr, nullptr);
  // Cleared first, so the caller never sees an old pointer when the read fails before a record is
  // made.
  if (file) *file = nullptr;
  ReadStreamDetails stream;
  uint8_t header[kContainerHeaderBytes] = {};
  const ContainerTitles &titles = GetContainerTitles(CONTAINER_JUNCTION_STANDARD);
  static const int32_t kKnown[] = {kJunctionStandardBlock};
  const ContainerBodyRule rule{kKnown, std::size(kKnown), false, true, "RoundaboutStandards"};
  int32_t status =
      ReadKindDataFile(&stream, header, path, nullptr, supersededCompression, CONTAINER_JUNCTION_STANDARD, rule);
  if (Ok(status)) status = SelectReadStreamFormat(&stream, header, titles.Current, titles.Legacy);
  LibraryStandardFile *made = nullptr;
  // A JSON document has no container blocks, so the block reader is called directly inside the
  // outer group. Its return value is not needed, as the status is taken from the stream
  // afterwards.
  if (Ok(status) && stream.IsJson) {
    BeginReadStreamGroup(&stream, u"RoundaboutStandards");
    ReadJunctionStandardBlock(&stream, kJunctionStandardBlock, 0, &made);
    EndReadStreamGroup(&stream, u"RoundaboutStandards");
    status = stream.Status;
  } else if (Ok(status)) {
    const ContainerBlockHandler handlers[] = {{kJunctionStandardBlock, ReadJunctionStandardBlock}};
    status = ReadContainerBlocks(&stream, handlers, std::size(handlers), nullptr, &made);
    // Sound behaviour: a body without a standards block read nothing, which is no success.
    if (Ok(status) && !made) {
      EventLog(__FILE__, __LINE__, u"Junction standards file: no standards block", nullptr, nullptr, nullptr);
      status = stream.Status = STREAM_Error;
    }
  }
  if (made) CopyTosChar(SCHAR_TAG, &made->FilePath, path);
  if (Ok(status) && made) DisplayCoreString(kTextStandardFileOpened, sCharPtr(made->Head.Name), nullptr);
  else if (made) made->ReadFailed = 1;
  // Every path reaches this point, since failures above only set the status. An early return added
  // above would have to free the buffers itself.
  FreeReadStreamBuffers(&stream);
  // The record goes to the caller on failure too, so a pointer that is not null does not mean
  // success: check the status or ReadFailed. Without an out pointer nobody could own the record,
  // and it is dropped here.
  if (file) *file = made;
  else DropJunctionStandardFile(&made);
  EventLog(__FILE__, __LINE__, u"ReadInJunctionStandard done", path, nullptr, nullptr);
  return status;
}

int32_t WriteOutJunctionStandard(LibraryStandardFile *file, const char16_t *path, uint32_t jsonUnits) {
  EventLog(__FILE__, __LINE__, u"WriteOutJunctionStandard", path, nullptr, nullptr);
  WriteStreamDetails stream;
  InitWriteStreamToBuffer(&stream, kStreamBufferSize, 1, FlushWriteStreamBuffer);
  // Switches the stream just set up to JSON, so it has to come after the buffer set-up and before
  // the first write.
  if (jsonUnits) InitWriteStreamToJson(&stream, jsonUnits);
  // A null file does not return early: the failed status travels with the stream to WriteDataFile,
  // whose result is what the caller gets.
  if (!file) stream.Status = STREAM_Error;
  BeginMarkedStreamBlock(&stream, kJunctionStandardBlock);
  if (file) WriteJunctionStandardDetailsToStream(&stream, u"RoundaboutStandards", file);
  EndStreamBlock(&stream);
  const int32_t status = WriteDataFile(&stream, path, GetContainerTitles(CONTAINER_JUNCTION_STANDARD).Current, 0);
  EventLog(__FILE__, __LINE__, u"WriteOutJunctionStandard done", path, nullptr, nullptr);
  return status;
}
