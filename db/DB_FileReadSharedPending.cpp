/*
** Temporary binary forms of the shared sub-records (see DB_FileReadSharedPending.h).
*/
#include "db/DB_FileReadSharedPending.h"

#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <string>

namespace {
// Shorthand for the data version of the stream, which the readers below test before each field
// that older data lacks or newer data no longer holds.
int64_t V(ReadStreamDetails *s) { return StreamDataVersion(s); }
}

// Writes the full header as one named group. The fields go out unconditionally and in the order
// ReadGeneralDetailsFromStream takes them, so a field added here needs the same place there,
// behind a version test.
int32_t WriteGeneralDetailsToStream(WriteStreamDetails *s, const char16_t *name, const ComponentHeader *r) {
  BeginWriteStreamGroup(s, name);
  WriteLongToStream(s, u"ID", r->ID);
  WriteLongToStream(s, u"UserID", r->UserID);
  WriteLongToStream(s, u"DateStamp", r->DateStamp);
  WriteLongToStream(s, u"TimeStamp", r->TimeStamp);
  WritesCharToStream(s, u"Name", r->Name);
  WritesCharToStream(s, u"Source", r->Source);
  WritesCharToStream(s, u"Description", r->Description);
  WritesCharToStream(s, u"Notes", r->Notes);
  WriteLongToStream(s, u"CategoryID", r->CategoryID);
  WriteLongToStream(s, u"ClassificationID", r->ClassificationID);
  WriteLongToStream(s, u"TypeID", r->TypeID);
  WriteLongToStream(s, u"Status", r->Status);
  WritesCharToStream(s, u"PictureFilename", r->PictureFilename);
  WritesCharToStream(s, u"PlanPictureFilename", r->PlanPictureFilename);
  WritesCharToStream(s, u"ElevationPictureFilename", r->ElevationPictureFilename);
  WritesCharToStream(s, u"WebSite", r->WebSite);
  return EndWriteStreamGroup(s, name);
}

// Fills the header from one named group. Fields the data is too old to hold are not touched, so r
// keeps whatever it held for them before the call.
int32_t ReadGeneralDetailsFromStream(ReadStreamDetails *s, const char16_t *name, ComponentHeader *r) {
  BeginReadStreamGroup(s, name);
  ReadLongFromStream(s, u"ID", &r->ID);
  ReadLongFromStream(s, u"UserID", &r->UserID);
  ReadLongFromStream(s, u"DateStamp", &r->DateStamp);
  ReadLongFromStream(s, u"TimeStamp", &r->TimeStamp);
  ReadsCharFromStream(s, u"Name", &r->Name);
  if (V(s) >= 305) {
    ReadsCharFromStream(s, u"Source", &r->Source);
    ReadsCharFromStream(s, u"Description", &r->Description);
    ReadsCharFromStream(s, u"Notes", &r->Notes);
  }
  ReadLongFromStream(s, u"CategoryID", &r->CategoryID);
  ReadLongFromStream(s, u"ClassificationID", &r->ClassificationID);
  ReadLongFromStream(s, u"TypeID", &r->TypeID);
  ReadLongFromStream(s, u"Status", &r->Status);
  // The tests are nested because the plan and elevation names sit between two older fields. Data
  // of version 85000 gives PictureFilename and then WebSite directly; from 85102 on the two names
  // are read in between.
  if (V(s) >= 80300) {
    ReadsCharFromStream(s, u"PictureFilename", &r->PictureFilename);
    if (V(s) >= 85102) {
      ReadsCharFromStream(s, u"PlanPictureFilename", &r->PlanPictureFilename);
      ReadsCharFromStream(s, u"ElevationPictureFilename", &r->ElevationPictureFilename);
    }
    ReadsCharFromStream(s, u"WebSite", &r->WebSite);
  }
  return EndReadStreamGroup(s, name);
}

// Writes the header's numbers without its texts. No group is opened and the name is ignored, so
// the fields land directly in whatever group the caller has open.
int32_t WriteRowIdentityToStream(WriteStreamDetails *s, const char16_t *, const ComponentHeader *r) {
  WriteLongToStream(s, u"ID", r->ID);
  WriteLongToStream(s, u"UserID", r->UserID);
  WriteLongToStream(s, u"DateStamp", r->DateStamp);
  WriteLongToStream(s, u"TimeStamp", r->TimeStamp);
  WriteLongToStream(s, u"CategoryID", r->CategoryID);
  WriteLongToStream(s, u"ClassificationID", r->ClassificationID);
  WriteLongToStream(s, u"TypeID", r->TypeID);
  return WriteLongToStream(s, u"Status", r->Status);
}

// Counterpart of WriteRowIdentityToStream that also accepts the older layout with a text in the
// middle. Here name is the field name of that text, not of a group, and it is used only for data
// before version 504.
int32_t ReadRowIdentityFromStream(ReadStreamDetails *s, const char16_t *name, ComponentHeader *r, sChar **nameText,
                                  char16_t *, int32_t) {
  ReadLongFromStream(s, u"ID", &r->ID);
  ReadLongFromStream(s, u"UserID", &r->UserID);
  ReadLongFromStream(s, u"DateStamp", &r->DateStamp);
  ReadLongFromStream(s, u"TimeStamp", &r->TimeStamp);
  // Older rows hold the text between TimeStamp and CategoryID, so it must be consumed even when
  // the caller passes no nameText; it then goes into a temporary that is released at once.
  if (V(s) < 504) {
    sChar *dropped = nullptr;
    ReadsCharFromStream(s, name, nameText ? nameText : &dropped);
    DropsChar(&dropped);
  }
  ReadLongFromStream(s, u"CategoryID", &r->CategoryID);
  ReadLongFromStream(s, u"ClassificationID", &r->ClassificationID);
  ReadLongFromStream(s, u"TypeID", &r->TypeID);
  return ReadLongFromStream(s, u"Status", &r->Status);
}

// Writes only the first four numbers of the row identity, again without opening a group;
// ReadRowStampFromStream takes them back in the same order.
int32_t WriteRowStampToStream(WriteStreamDetails *s, const char16_t *, const ComponentHeader *r) {
  WriteLongToStream(s, u"ID", r->ID);
  WriteLongToStream(s, u"UserID", r->UserID);
  WriteLongToStream(s, u"DateStamp", r->DateStamp);
  return WriteLongToStream(s, u"TimeStamp", r->TimeStamp);
}

int32_t ReadRowStampFromStream(ReadStreamDetails *s, const char16_t *, ComponentHeader *r) {
  ReadLongFromStream(s, u"ID", &r->ID);
  ReadLongFromStream(s, u"UserID", &r->UserID);
  ReadLongFromStream(s, u"DateStamp", &r->DateStamp);
  return ReadLongFromStream(s, u"TimeStamp", &r->TimeStamp);
}

// Changes the text in place, keeping its length, by XOR with a key that starts at 11 and steps by
// 7 modulo 16 (11, 2, 9, 0, 7 and so on). "AA" becomes "JC": 65^11 is 74 and 65^2 is 67. Keys stay
// within 0 to 15, so characters from code 16 up never become the terminator, and a second pass
// over such text restores it. A null text is accepted and left alone.
int32_t ScramblesCharText(sChar *text) {
  if (!text) return 1;
  char16_t *p = const_cast<char16_t *>(sCharPtr(text));
  int key = 11;
  for (; p && *p; ++p) {
    *p = char16_t(*p ^ key);
    key = (key + 7) % 16;
  }
  return 1;
}

int32_t WriteUserToStream(WriteStreamDetails *s, const char16_t *, const User *u) {
  // Tested before the tag is written, so a deleted user leaves nothing in the stream, and the
  // current status is returned unchanged.
  if (u->General.Deleted) return s->Status;
  // Only the binary form carries the tag that marks the item as a user.
  if (!s->IsJson) WriteLongToStream(s, u"ObjectType", 114);
  WriteGeneralDetailsToStream(s, u"General", &u->General);
  // The user's own text is scrambled for the write and turned back by the second call, so the two
  // calls must stay paired around it with no return in between.
  ScramblesCharText(u->Password);
  WritesCharToStream(s, u"Password", u->Password);
  ScramblesCharText(u->Password);
  return WriteLongToStream(s, u"AccessLevel", u->AccessLevel);
}

int32_t WriteLoadToStream(WriteStreamDetails *s, const char16_t *, const CG *c) {
  WriteLongToStream(s, u"Weight", c->Weight);
  WriteLongToStream(s, u"DistanceX", c->DistanceX);
  WriteLongToStream(s, u"DistanceY", c->DistanceY);
  WriteLongToStream(s, u"DistanceZ", c->DistanceZ);
  WriteLongToStream(s, u"Direction", c->Direction);
  return WriteLongToStream(s, u"FromFeatureID", c->FromFeatureID);
}

// Takes the six numbers in the order WriteLoadToStream puts them out, with no version test; a new
// field would need one to keep existing data readable.
int32_t ReadLoadFromStream(ReadStreamDetails *s, const char16_t *, CG *c) {
  ReadLongFromStream(s, u"Weight", &c->Weight);
  ReadLongFromStream(s, u"DistanceX", &c->DistanceX);
  ReadLongFromStream(s, u"DistanceY", &c->DistanceY);
  ReadLongFromStream(s, u"DistanceZ", &c->DistanceZ);
  ReadLongFromStream(s, u"Direction", &c->Direction);
  return ReadLongFromStream(s, u"FromFeatureID", &c->FromFeatureID);
}

// Reduces a free-form setting name to one of five fixed names, or to an empty text when nothing
// matches. The search ignores case and finds the words anywhere: "ENGINE LOW BREAKAWAY 20%" gives
// "Low Breakaway". The source is not changed, as the lowering is done on a copy.
int32_t NormaliseThrustSettingName(sChar **target, const sChar *source) {
  std::u16string t = sCharPtr(source);
  for (auto &c : t) c = WCharToLower(c);
  const char16_t *r = u"";
  // The first match wins, so the low and high forms must be tested before plain "breakaway", which
  // both contain. A name with both "idle" and "takeoff" gives "Idle".
  if (t.find(u"low breakaway") != std::u16string::npos) r = u"Low Breakaway";
  else if (t.find(u"high breakaway") != std::u16string::npos) r = u"High Breakaway";
  else if (t.find(u"breakaway") != std::u16string::npos) r = u"Breakaway";
  else if (t.find(u"idle") != std::u16string::npos) r = u"Idle";
  else if (t.find(u"takeoff") != std::u16string::npos || t.find(u"take off") != std::u16string::npos) r = u"Takeoff";
  CopyTosChar(SCHAR_TAG, target, r);
  return 1;
}

// The count goes out ahead of the height rows because the reader loops on it; X follows the last
// row.
int32_t WriteObjectAttribToStream(WriteStreamDetails *s, const char16_t *, const ObjectAttribData *d) {
  WriteLongToStream(s, u"Flags", d->Flags);
  WriteLongToStream(s, u"ObjectAttribTypeID", d->ObjectAttribTypeID);
  WritesCharToStream(s, u"Name", d->Name);
  WriteLongToStream(s, u"NumHeights", d->NumHeights);
  for (int i = 0; i < d->NumHeights && i < 8; ++i) {
    WritesCharToStream(s, u"HeightName", d->Heights[i].Name);
    WriteLongToStream(s, u"Height", d->Heights[i].Value);
  }
  return WriteLongToStream(s, u"X", d->X);
}

int32_t ReadObjectAttribFromStream(ReadStreamDetails *s, const char16_t *, ObjectAttribData *d) {
  ReadLongFromStream(s, u"Flags", &d->Flags);
  ReadLongFromStream(s, u"ObjectAttribTypeID", &d->ObjectAttribTypeID);
  ReadsCharFromStream(s, u"Name", &d->Name);
  ReadLongFromStream(s, u"NumHeights", &d->NumHeights);
  // Checked before the loop, since the count comes from the data and drives the index into
  // Heights. 0 to 8 pass, with 0 going straight on to X; 9 or -1 marks the stream as failed and
  // ends the read before any row.
  if (d->NumHeights < 0 || d->NumHeights > 8) return s->Status = -1;
  for (int i = 0; i < d->NumHeights; ++i) {
    ReadsCharFromStream(s, u"HeightName", &d->Heights[i].Name);
    ReadLongFromStream(s, u"Height", &d->Heights[i].Value);
  }
  return ReadLongFromStream(s, u"X", &d->X);
}
