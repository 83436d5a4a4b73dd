/*
** Library rows in the stored form (see DB_FileReadLibrary.h): shapes (107) with their line points,
** the vertex rows of older data (116), shape groups (108), object types (110), classifications
** (111), categories (112), features (113), users (114) and object-map nodes (115).
**
** A shape's fields follow its type (the row's TypeID); each type's fields are one row of a table, so
** a new shape type adds a row, not a branch. Line points (TypeID -42) are not fields of the row: they
** live in the library's vertex blocks, which the reader fills as the points arrive.
*/
#include "db/DB_FileReadLibrary.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

inline bool Ok(int32_t status) { return status == STREAM_OK; }
inline int64_t Version(ReadStreamDetails *stream) { return StreamDataVersion(stream); }

constexpr int64_t kObjectMapStampFrom = 302;
constexpr int64_t kShapeDimsFrom = 305;        // older shapes store Length, Width and Load
constexpr int64_t kShapeTypeFieldsFrom = 420;  // older shapes store Dim1 to Dim5 whatever their type
// This equals kShapeTypeFieldsFrom but governs a different rule, the horizontal limit of units in
// the object map, so the two are kept apart and can be followed separately.
constexpr int64_t kUnitHorizontalRuleFrom = 420;
constexpr int64_t kShapeTextsFrom = 504;       // older texts sit in the row's header
constexpr int64_t kObjectMapDistanceSignFrom = 601;
constexpr int64_t kPropertyListVersion = 751;  // the only version with an object-map property list
constexpr int64_t kShapeFlagsFrom = 755;
constexpr int64_t kShapeDimsExtendedFrom = 80300;
constexpr int64_t kShapeGroupFieldsFrom = 80400;
constexpr int64_t kLinePointsFrom = 87500;

constexpr int32_t kUnitStructID = STRUCTID_Unit;
// Told on the host text channel when a library cannot be written because of the depth of its tree.
constexpr const char16_t *kTreeTooDeepText =
    u"The library's object tree is more than 64 levels deep and cannot be saved; the file was not changed.";
static_assert(kObjectTreeDepthLimit == 64, "the text names the depth limit");
constexpr int32_t kUnitHorizontal = 180000;  // 180 degrees, thousandths

// Which fields a shape type stores, by data version (the current writer uses every "from" version).
struct ShapeTypeFields {
  // The counts run on from one another: the extra dims start at the one after DimsAlways. A type
  // with 2 always and 4 extra stores Dim1 and Dim2, then Dim3 to Dim6. At most one of the two
  // extra counts applies to a given data version.
  int32_t TypeID;
  int32_t DimsAlways;           // Dim1.. always present from 420
  int32_t DimsFrom80300;        // further dims from 80300
  int32_t DimsBefore80300;      // further dims only before 80300 (circles)
  bool TextBetween504And80300;  // rectangles: a text in place of the extended dims
};
// A rectangle stores six dims from 80300, two dims and a text from 504 up to 80299, and two dims
// from 420 up to 503. A circle goes the other way: three dims before 80300 and one after. Lines,
// texts, jet blast contours and wing mirrors are missing because the switches below handle them.
const ShapeTypeFields kParametricShapes[] = {
    {SHAPE_RECTANGLE, 2, 4, 0, true},
    {-43, 1, 0, 2, false},           // circle
    {-44, 3, 0, 0, false},           // circular arc
    {SHAPE_ARC_SEGMENT, 4, 0, 0, false},
    {SHAPE_RAIL_CAR_BODY, 8, 0, 0, false},
    {-51, 1, 0, 0, false},           // stretch lines: front, middle, rear, upper, lower
    {-52, 1, 0, 0, false},
    {-53, 1, 0, 0, false},
    {-57, 1, 0, 0, false},
    {-58, 1, 0, 0, false},
    {SHAPE_AIRCRAFT_BODY, 16, 0, 0, false},
    {SHAPE_TRACTOR_BODY, 4, 2, 0, false},
};

// A null result means the type has no fields in this table. Both callers then read or write none
// and do not treat it as an error.
const ShapeTypeFields *FindParametricShape(int32_t typeID) {
  for (const ShapeTypeFields &fields : kParametricShapes)
    if (fields.TypeID == typeID) return &fields;
  return nullptr;
}

// The index is that of kShapeDims, counted from 0, so entry i names the member that kShapeDims[i]
// points to. The two arrays have to stay in the same order, or a dim would be stored under its
// neighbour's name.
const char16_t *const kDimNames[16] = {u"Dim1",  u"Dim2",  u"Dim3",  u"Dim4",  u"Dim5",  u"Dim6",
                                       u"Dim7",  u"Dim8",  u"Dim9",  u"Dim10", u"Dim11", u"Dim12",
                                       u"Dim13", u"Dim14", u"Dim15", u"Dim16"};

// The range is given as a start counted from 0 and a length: first 8 with count 1 is Dim9 alone.
// The limit of 16 keeps a table row with too large a sum inside both arrays.
void WriteDims(WriteStreamDetails *stream, const Shape *shape, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count && i < 16; ++i) WriteLongToStream(stream, kDimNames[i], shape->*kShapeDims[i]);
}
void ReadDims(ReadStreamDetails *stream, Shape *shape, int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count && i < 16; ++i) ReadLongFromStream(stream, kDimNames[i], &(shape->*kShapeDims[i]));
}

// A 16-bit member stored as a long.
template <typename T>
void ReadShortMember(ReadStreamDetails *stream, const char16_t *name, T *target) {
  // The member is replaced only after a good read. The template is there because the 16-bit
  // members read through it need not share one type. The cast back to T restores a negative number
  // if T is signed.
  uint16_t value = uint16_t(*target);
  ReadLongAsShortFromStream(stream, name, &value);
  if (Ok(stream->Status)) *target = T(value);
}

// The points of a line shape, as they arrive, into blocks of at most kMaxVertexBlockPoints points
// numbered from 1 (block number 0 is never chained to a shape).
class VertexBlockFiller {
 public:
  // The expected count serves only to size the blocks. It allocates nothing by itself, and how
  // many points are stored depends on the calls to Add.
  VertexBlockFiller(LibraryFileDetails *library, int32_t shapeID, int64_t expected)
      : library_(library), shapeID_(shapeID), remaining_(expected) {}

  // Returns false only when a new block cannot be allocated. The points added before that stay in
  // the library's blocks.
  bool Add(const VertexPoint &point) {
    if (!block_ || used_ == capacity_) {
      // A new block is sized for the points still to come, up to the block limit. If the limit
      // were 100, a line of 250 points would get blocks of 100, 100 and 50.
      capacity_ = int32_t(remaining_ < kMaxVertexBlockPoints ? remaining_ : kMaxVertexBlockPoints);
      // Should more points arrive than were announced, the remainder is 0 or less, and each
      // further block then holds one point.
      if (capacity_ < 1) capacity_ = 1;
      block_ = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(capacity_)));
      if (!block_) return false;
      block_->Header.Owner = library_;
      block_->ShapeID = shapeID_;
      block_->Number = ++number_;
      // The block joins the library's list before its first point is stored, so it belongs to the
      // library even if the stream fails partway through the line.
      AddToLList(block_, &library_->Vertices);
      used_ = 0;
    }
    VertexBlockPoints(block_)[used_] = point;
    // LastIndex is an index and not a count: it is 0 after the first point. Updating it with each
    // point keeps the block consistent if the points stop early.
    block_->LastIndex = int16_t(used_);
    ++used_;
    --remaining_;
    return true;
  }

 private:
  LibraryFileDetails *library_;
  int32_t shapeID_;
  // 64 bits are needed because a stored count of -2147483648 stands for 2147483648 points, one
  // more than an int32_t can hold.
  int64_t remaining_;
  Vertex *block_ = nullptr;
  int32_t capacity_ = 0;
  int32_t used_ = 0;
  int16_t number_ = 0;
};

// Goes over the blocks twice, because the count and the choice of two or three coordinates have to
// be written before the first point. The sign of the count carries that choice: four points with
// one Z of 150 are stored as -4 with x, y and z for each, and four flat points as 4 with x and y
// only.
int32_t WriteLinePoints(WriteStreamDetails *stream, const Shape *shape) {
  int64_t count = 0;
  bool withZ = false;
  for (const Vertex *block = shape->FirstVertex; block; block = block->NextVertex) {
    const int32_t points = VertexBlockPointCount(block);
    count += points;
    for (int32_t i = 0; i < points; ++i) withZ = withZ || VertexBlockPoints(block)[i].Z != 0;
  }
  // The count travels as a signed long, so a larger total could not be told from a line with
  // heights. Nothing of the line has been written at this point.
  if (count > INT32_MAX) return stream->Status = STREAM_Error;
  WriteLongToStream(stream, u"VertexCount", withZ ? -int32_t(count) : int32_t(count));
  for (const Vertex *block = shape->FirstVertex; block && Ok(stream->Status); block = block->NextVertex) {
    const int32_t points = VertexBlockPointCount(block);
    for (int32_t i = 0; i < points && Ok(stream->Status); ++i) {
      const VertexPoint &p = VertexBlockPoints(block)[i];
      WriteLongToStream(stream, u"x", p.X);
      WriteLongToStream(stream, u"y", p.Y);
      if (withZ) WriteLongToStream(stream, u"z", p.Z);
    }
  }
  return stream->Status;
}

// The blocks are not hung on the shape here. They go to the library carrying the shape's ID and
// their own number, which is what links them to the shape, so the row's ID must be read before
// this is called.
int32_t ReadLinePoints(ReadStreamDetails *stream, Shape *shape, LibraryFileDetails *library) {
  int32_t stored = 0;
  ReadLongFromStream(stream, u"VertexCount", &stored);
  if (!Ok(stream->Status)) return stream->Status;
  const bool withZ = stored < 0;
  // Widening before the sign is turned matters for -2147483648, whose positive value does not fit
  // in 32 bits.
  const int64_t count = withZ ? -int64_t(stored) : int64_t(stored);
  VertexBlockFiller filler(library, shape->General.ID, count);
  // Memory grows block by block as points arrive. A huge count in a short stream ends at the first
  // failed read instead of reserving room for every point it promises.
  for (int64_t i = 0; i < count && Ok(stream->Status); ++i) {
    VertexPoint p{0, 0, 0};
    ReadLongFromStream(stream, u"x", &p.X);
    ReadLongFromStream(stream, u"y", &p.Y);
    if (withZ) ReadLongFromStream(stream, u"z", &p.Z);
    // The point is kept only if all its coordinates were read, and a failed allocation becomes a
    // stream error so that the loop and the callers stop.
    if (Ok(stream->Status) && !filler.Add(p)) stream->Status = STREAM_Error;
  }
  return stream->Status;
}

// Each case has to match the newest path for the same type in ReadShapeTypeFields, field by field
// and in the same order.
void WriteShapeTypeFields(WriteStreamDetails *stream, const Shape *shape) {
  switch (shape->General.TypeID) {
    case SHAPE_LINE:
      WriteLinePoints(stream, shape);
      return;
    case SHAPE_TEXT:
      WritesCharToStream(stream, u"Text", shape->Text);
      WriteLongToStream(stream, u"TextHeight", shape->TextHeight);
      WriteLongToStream(stream, u"TextWidth", shape->TextWidth);
      WriteDims(stream, shape, 0, 2);
      return;
    case SHAPE_JET_BLAST_CONTOUR:
      WritesCharToStream(stream, u"Text", shape->Text);
      WriteLongToStream(stream, u"TextHeight", shape->TextHeight);
      WriteLongToStream(stream, u"TextWidth", shape->TextWidth);
      WriteDims(stream, shape, 0, 9);
      return;
    case SHAPE_WING_MIRROR:
      WriteDims(stream, shape, 0, 2);
      return;
    default:
      // A type that is not in the table writes no fields of its own, and the reader expects none
      // for it either. The counts are added because the extra dims follow straight on from the
      // others: a tractor body writes 4 + 2 = 6.
      if (const ShapeTypeFields *fields = FindParametricShape(shape->General.TypeID))
        WriteDims(stream, shape, 0, fields->DimsAlways + fields->DimsFrom80300);
      return;
  }
}

// Used for data from 420 on. The caller keeps ownership of headerName except where the oldest
// texts take it over, in which case it is set to null here.
void ReadShapeTypeFields(ReadStreamDetails *stream, Shape *shape, LibraryFileDetails *library, sChar **headerName) {
  const int64_t version = Version(stream);
  switch (shape->General.TypeID) {
    case SHAPE_LINE:
      // Lines older than 87500 have no points in their own row. Those come as vertex rows, which
      // ReadVertexRowFromStream takes one at a time.
      if (version >= kLinePointsFrom) ReadLinePoints(stream, shape, library);
      return;
    case SHAPE_TEXT:
      // The order of the fields changed as well as their number. From 80300 on the text and its
      // sizes come before the two dims, while in older data the dims come first and the text, if
      // the row has one, follows.
      if (version >= kShapeDimsExtendedFrom) {
        ReadsCharFromStream(stream, u"Text", &shape->Text);
        ReadLongFromStream(stream, u"TextHeight", &shape->TextHeight);
        ReadLongFromStream(stream, u"TextWidth", &shape->TextWidth);
        ReadDims(stream, shape, 0, 2);
      } else {
        ReadDims(stream, shape, 0, 2);
        if (version >= kShapeTextsFrom) {
          ReadsCharFromStream(stream, u"Text", &shape->Text);
        } else if (Ok(stream->Status)) {
          // The text in the header is moved, not copied. The shape's present text is released
          // first, and headerName is then cleared so that ReadShapeFromStream does not release the
          // text the shape now owns.
          DropsChar(&shape->Text);
          shape->Text = *headerName;
          *headerName = nullptr;
        }
      }
      return;
    case SHAPE_JET_BLAST_CONTOUR:
      ReadsCharFromStream(stream, u"Text", &shape->Text);
      if (version >= kShapeDimsExtendedFrom) {
        ReadLongFromStream(stream, u"TextHeight", &shape->TextHeight);
        ReadLongFromStream(stream, u"TextWidth", &shape->TextWidth);
      }
      ReadDims(stream, shape, 0, 8);
      // The ninth dim starts at 755, so versions from 420 up to 754 stop at eight. The writer puts
      // out all nine in one go, which gives the same sequence in the stream.
      if (version >= kShapeFlagsFrom) ReadDims(stream, shape, 8, 1);
      return;
    case SHAPE_WING_MIRROR:
      if (version >= kShapeGroupFieldsFrom) ReadDims(stream, shape, 0, 2);
      return;
    default:
      break;
  }
  const ShapeTypeFields *fields = FindParametricShape(shape->General.TypeID);
  if (!fields) return;
  ReadDims(stream, shape, 0, fields->DimsAlways);
  // For a rectangle of version 600 the two basic dims have been read, the extra count for old data
  // is 0, and the text follows. At version 80300 the same type reads Dim3 to Dim6 and no text.
  if (version >= kShapeDimsExtendedFrom) {
    ReadDims(stream, shape, fields->DimsAlways, fields->DimsFrom80300);
  } else {
    ReadDims(stream, shape, fields->DimsAlways, fields->DimsBefore80300);
    if (fields->TextBetween504And80300 && version >= kShapeTextsFrom) ReadsCharFromStream(stream, u"Text", &shape->Text);
  }
}

// The first run of digits of text as a number (0 when there is none; a run too long to fit is cut).
int32_t FirstNumberIn(const char16_t *text) {
  // A null text gives 0, the same answer as a text without digits, so a caller cannot tell either
  // of them from a real 0.
  if (!text) return 0;
  while (*text && !WCharIsDigit(*text)) ++text;
  // Kept in 64 bits so that one more digit can be added to a value near the 32-bit limit before it
  // is tested. "Level 12 of 30" gives 12, and "99999999999" gives 2147483647.
  int64_t value = 0;
  for (; *text && WCharIsDigit(*text); ++text) {
    value = value * 10 + (*text - u'0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return int32_t(value);
}

}  // namespace

// ---- Shapes ---------------------------------------------------------------------------------------------------

int32_t WriteShapeToStream(WriteStreamDetails *stream, const char16_t *, const Shape *shape) {
  // A deleted shape is left out together with its points, because those are written only from
  // within the shape's row.
  if (shape->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Shape);
  WriteRowIdentityToStream(stream, u"General", &shape->General);
  WriteLoadToStream(stream, u"CG", &shape->CG);
  WriteShapeTypeFields(stream, shape);
  WriteLongToStream(stream, u"AttributesID", shape->AttributesID);
  return WriteLongToStream(stream, u"Flags", shape->Flags);
}

// The fields between CG and AttributesID come in three ages: by shape type from 420, Dim1 to Dim5
// from 305 up to 419, and Length, Width and Load before that. The library is needed because the
// points of a line go into its vertex blocks and not into the row.
int32_t ReadShapeFromStream(ReadStreamDetails *stream, const char16_t *, Shape *shape, LibraryFileDetails *library) {
  const int64_t version = Version(stream);
  sChar *headerName = nullptr;
  ReadRowIdentityFromStream(stream, u"General", &shape->General, &headerName, nullptr, 0);
  ReadLoadFromStream(stream, u"CG", &shape->CG);
  // The fields by type depend on TypeID, which arrives with the row identity, so the identity must
  // be read before this branch.
  if (version >= kShapeTypeFieldsFrom) {
    ReadShapeTypeFields(stream, shape, library, &headerName);
  } else if (version >= kShapeDimsFrom) {
    ReadDims(stream, shape, 0, 5);
  } else {
    ReadLongFromStream(stream, u"Length", &shape->Dim1);
    ReadLongFromStream(stream, u"Width", &shape->Dim2);
    // Load has no member to go to and is dropped, but it has to be passed over to reach
    // AttributesID.
    ReadLongFromStream(stream, u"Load", nullptr);
  }
  // Releases the header's text unless the shape took it over, in which case the pointer is null by
  // now. It has to come after the fields by type, which may still want the text.
  DropsChar(&headerName);
  ReadLongFromStream(stream, u"AttributesID", &shape->AttributesID);
  if (version >= kShapeFlagsFrom) ReadLongFromStream(stream, u"Flags", &shape->Flags);
  // Texts without a height of their own kept it in Dim1: with Dim1 at 250 and TextHeight 0, the
  // height becomes 250 and Dim1 becomes 0. The test is on the height and not the version, so it
  // also applies to a current row stored with height 0.
  if (Ok(stream->Status) && shape->General.TypeID == SHAPE_TEXT && shape->TextHeight == 0) {
    shape->TextHeight = shape->Dim1;
    shape->Dim1 = 0;
  }
  return stream->Status;
}

// Each old row holds one point and becomes a block of one. The values go through locals, so a row
// that fails partway leaves the block as it was. The block must have room for at least one point.
int32_t ReadVertexRowFromStream(ReadStreamDetails *stream, const char16_t *, Vertex *block) {
  int32_t shapeID = 0;
  int16_t number = 0;
  VertexPoint p{0, 0, 0};
  ReadLongFromStream(stream, u"ShapeID", &shapeID);
  ReadShortMember(stream, u"Number", &number);
  ReadLongFromStream(stream, u"x", &p.X);
  ReadLongFromStream(stream, u"y", &p.Y);
  ReadLongFromStream(stream, u"z", &p.Z);
  if (Ok(stream->Status)) {
    block->ShapeID = shapeID;
    block->Number = number;
    // LastIndex 0 means that one point is present, as in the blocks that VertexBlockFiller builds.
    block->LastIndex = 0;
    VertexBlockPoints(block)[0] = p;
  }
  return stream->Status;
}

// ---- Shape groups ---------------------------------------------------------------------------------------------

int32_t WriteShapeGroupToStream(WriteStreamDetails *stream, const char16_t *, const ShapeGroup *group) {
  // The name is written as a field of its own after CG, which is where data from 504 on is read
  // from.
  if (group->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_ShapeGroup);
  WriteRowIdentityToStream(stream, u"General", &group->General);
  WriteLoadToStream(stream, u"CG", &group->CG);
  WritesCharToStream(stream, u"Name", group->Name);
  WritesCharToStream(stream, u"Group", group->Group);
  return WriteLongToStream(stream, u"ZOrder", group->ZOrder);
}

// The name can come from two places. The header fills it first, and from 504 on the separate field
// is read into the same member. Group and ZOrder start at 80400, and for older data both are
// worked out from the name, so the name has to be complete by then.
int32_t ReadShapeGroupFromStream(ReadStreamDetails *stream, const char16_t *, ShapeGroup *group) {
  const int64_t version = Version(stream);
  ReadRowIdentityFromStream(stream, u"General", &group->General, &group->Name, nullptr, 0);
  ReadLoadFromStream(stream, u"CG", &group->CG);
  if (version >= kShapeTextsFrom) ReadsCharFromStream(stream, u"Name", &group->Name);
  if (version >= kShapeGroupFieldsFrom) {
    ReadsCharFromStream(stream, u"Group", &group->Group);
    ReadLongFromStream(stream, u"ZOrder", &group->ZOrder);
  } else if (Ok(stream->Status)) {
    // Older groups named the thrust setting and the drawing order only in their name.
    NormaliseThrustSettingName(&group->Group, group->Name);
    // A group named "3 Outline" gets order 3, and a name without digits gets 0.
    group->ZOrder = FirstNumberIn(sCharPtr(group->Name));
  }
  // Data older than 305 ends up with type -2 whatever the row identity held, so this has to stay
  // after the identity read.
  if (version < kShapeDimsFrom) group->General.TypeID = -2;
  return stream->Status;
}

// ---- Taxonomy rows and features --------------------------------------------------------------------------------

int32_t WriteObjectTypeToStream(WriteStreamDetails *stream, const char16_t *, const ObjectType *row) {
  // Object types and features store the row stamp in place of the fuller row identity, and their
  // reader has to use the same form.
  if (row->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_ObjectType);
  WriteRowStampToStream(stream, u"General", &row->General);
  WriteLongToStream(stream, u"RelatedStructID", row->RelatedStructID);
  return WritesCharToStream(stream, u"Text", row->Text);
}

int32_t ReadObjectTypeFromStream(ReadStreamDetails *stream, const char16_t *, ObjectType *row) {
  ReadRowStampFromStream(stream, u"General", &row->General);
  ReadLongFromStream(stream, u"RelatedStructID", &row->RelatedStructID);
  return ReadsCharFromStream(stream, u"Text", &row->Text);
}

// Features have the same fields as object types in the same order, with just another type number
// in front. Their text is an sChar, which is why they do not go through WriteTextRow.
int32_t WriteFeatureToStream(WriteStreamDetails *stream, const char16_t *, const Feature *row) {
  if (row->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", STRUCTID_Feature);
  WriteRowStampToStream(stream, u"General", &row->General);
  WriteLongToStream(stream, u"RelatedStructID", row->RelatedStructID);
  return WritesCharToStream(stream, u"Text", row->Text);
}

int32_t ReadFeatureFromStream(ReadStreamDetails *stream, const char16_t *, Feature *row) {
  ReadRowStampFromStream(stream, u"General", &row->General);
  ReadLongFromStream(stream, u"RelatedStructID", &row->RelatedStructID);
  return ReadsCharFromStream(stream, u"Text", &row->Text);
}

namespace {

// The maker's former name in taxonomy texts and user names.
constexpr const char16_t *kFormerMakerName = u"Melbrin";

// Shared by classifications and categories, whose text is an array inside the row instead of an
// sChar. T must have General, RelatedStructID and such a Text member. The type number is passed in
// because the two rows differ in nothing else that is stored.
template <typename T>
int32_t WriteTextRow(WriteStreamDetails *stream, int32_t structID, const T *row) {
  if (row->General.Deleted) return stream->Status;
  WriteLongToStream(stream, u"ObjectType", structID);
  WriteRowStampToStream(stream, u"General", &row->General);
  WriteLongToStream(stream, u"RelatedStructID", row->RelatedStructID);
  return WriteStringToStream(stream, u"Text", row->Text);
}

template <typename T>
int32_t ReadTextRow(ReadStreamDetails *stream, T *row) {
  ReadRowStampFromStream(stream, u"General", &row->General);
  ReadLongFromStream(stream, u"RelatedStructID", &row->RelatedStructID);
  // The size of the array goes along with it, so T's Text must have room for kTaxonomyTextUnits
  // units.
  ReadStringFromStream(stream, u"Text", row->Text, kTaxonomyTextUnits);
  // The comparison is with the whole text, so a text that merely contains the former name is left
  // alone. A library that is read and saved again will store the new name.
  if (Ok(stream->Status) && WStrICmp(row->Text, kFormerMakerName) == 0) WStrCpy(row->Text, kTaxonomyTextUnits, u"Korvenet");
  return stream->Status;
}

}  // namespace

int32_t WriteClassificationToStream(WriteStreamDetails *stream, const char16_t *, const ObjectClassification *row) {
  return WriteTextRow(stream, STRUCTID_ObjectClassification, row);
}
int32_t ReadClassificationFromStream(ReadStreamDetails *stream, const char16_t *, ObjectClassification *row) {
  return ReadTextRow(stream, row);
}
int32_t WriteCategoryToStream(WriteStreamDetails *stream, const char16_t *, const ObjectCategory *row) {
  return WriteTextRow(stream, STRUCTID_ObjectCategory, row);
}
int32_t ReadCategoryFromStream(ReadStreamDetails *stream, const char16_t *, ObjectCategory *row) {
  return ReadTextRow(stream, row);
}

// ---- Users ------------------------------------------------------------------------------------------------------

int32_t ReadUserFromStream(ReadStreamDetails *stream, const char16_t *, User *user) {
  ReadGeneralDetailsFromStream(stream, u"General", &user->General);
  ReadsCharFromStream(stream, u"Password", &user->Password);
  ReadLongFromStream(stream, u"AccessLevel", &user->AccessLevel);
  if (!Ok(stream->Status)) return stream->Status;
  if (WStrICmp(sCharPtr(user->General.Name), kFormerMakerName) == 0) CopyTosChar(SCHAR_TAG, &user->General.Name, u"KRVN");
  // From here on the row holds the password as ScramblesCharText leaves it and not as it was
  // stored. Calling this twice on the same text would scramble it twice, so it belongs to the read
  // alone.
  ScramblesCharText(user->Password);
  return stream->Status;
}

// ---- Object map ----------------------------------------------------------------------------------------------------

namespace {

// Writes one node and nothing about its children or whether it is deleted. Both are left to the
// callers: the tree writer walks the children, and the flat writer expects each node to be handed
// to it.
int32_t WriteObjectMapNode(WriteStreamDetails *stream, const ObjectMapEntry *entry) {
  WriteLongToStream(stream, u"ObjectType", STRUCTID_ObjectMapEntry);
  WriteRowStampToStream(stream, u"General", &entry->General);
  WriteLongToStream(stream, u"Direction", entry->Direction);
  WriteLongToStream(stream, u"DistanceX", entry->DistanceX);
  WriteLongToStream(stream, u"DistanceY", entry->DistanceY);
  WriteLongToStream(stream, u"DistanceZ", entry->DistanceZ);
  WriteLongToStream(stream, u"MyFeatureID", entry->MyFeatureID);
  WriteLongToStream(stream, u"FromFeatureID", entry->FromFeatureID);
  WriteLongToStream(stream, u"FromOMID", entry->FromOMID);
  WriteLongToStream(stream, u"LinkedToOMID", entry->LinkedToOMID);
  WriteLongToStream(stream, u"AngleLimited", entry->AngleLimited);
  WriteLongToStream(stream, u"Vertical", entry->Vertical);
  WriteLongToStream(stream, u"Horizontal", entry->Horizontal);
  WriteLongToStream(stream, u"Twist", entry->Twist);
  WriteLongToStream(stream, u"DrivenCounter", entry->DrivenCounter);
  WriteLongToStream(stream, u"ParentOMID", entry->ParentOMID);
  WriteLongToStream(stream, u"ObjectOrder", entry->ObjectOrder);
  WriteLongToStream(stream, u"ObjectID", entry->ObjectID);
  WriteLongToStream(stream, u"ObjectStatus", entry->ObjectStatus);
  return WriteLongToStream(stream, u"ObjectStructID", entry->ObjectStructID);
}

// The property list of version 751, read and dropped: a short; while it is not 0, a kind, a value (a
// text for kind 1, else a long) and a short that continues the list.
int32_t SkipPropertyList(ReadStreamDetails *stream, const char16_t *key) {
  // A list of two properties runs, for example: 1, kind 1, a text, 1, kind 3, a long, 0. Nothing
  // states the length of the list, so each value must be read in the form its kind calls for to
  // find the next one.
  uint16_t more = 0;
  ReadShortFromStream(stream, key, &more);
  while (Ok(stream->Status) && more != 0) {
    uint16_t kind = 0;
    ReadShortFromStream(stream, key, &kind);
    if (kind == 1) {
      sChar *text = nullptr;
      ReadsCharFromStream(stream, key, &text);
      DropsChar(&text);
    } else {
      ReadLongFromStream(stream, key, nullptr);
    }
    // Cleared before the read so that a short which could not be read does not carry the old value
    // over and keep the list going.
    more = 0;
    ReadShortFromStream(stream, key, &more);
  }
  return stream->Status;
}

}  // namespace

// Writes a node, then each child followed at once by that child's own descendants. The parent is
// therefore in the stream before its children, and the links travel as IDs within the nodes. A
// null or deleted entry writes nothing and leaves the status alone.
int32_t WriteObjectMapEntryToStream(WriteStreamDetails *stream, const char16_t *, ObjectMapEntry *entry) {
  if (!entry || entry->General.Deleted) return stream->Status;
  // The sibling links run in reverse table order; children are written in table order, so that a
  // library read back and written again gives the same bytes.
  auto childrenOf = [](const ObjectMapEntry *node) {
    // A node whose links run C, B, A gives the list A, B, C. The list is a copy of the pointers,
    // so the tree itself is not rearranged by a save.
    std::vector<ObjectMapEntry *> children;
    for (ObjectMapEntry *child = node->FirstChild; child; child = child->NextSibling) children.push_back(child);
    std::reverse(children.begin(), children.end());
    return children;
  };
  // Depth first without recursion: one entry per level of the tree, its children and the next to write.
  struct Level {
    std::vector<ObjectMapEntry *> Children;
    size_t Next;
  };
  std::vector<Level> levels;
  WriteObjectMapNode(stream, entry);
  levels.push_back({childrenOf(entry), 0});
  while (!levels.empty() && Ok(stream->Status)) {
    // This reference is good only until the next push_back or pop_back on the vector. Next is
    // therefore moved on before the child's level is added, and the reference is not used after
    // that.
    Level &level = levels.back();
    if (level.Next == level.Children.size()) {
      levels.pop_back();
      continue;
    }
    ObjectMapEntry *child = level.Children[level.Next++];
    // A deleted child is passed over with everything below it, since no level is opened for its
    // children. This comes before the depth test, so a deleted node cannot cause a tree to be
    // refused for its depth.
    if (child->General.Deleted) continue;
    // The number of open levels is the depth of the child's parent, with the root as level 1.
    // Nodes on level 64 are still written, and a child below one of them is refused. By then
    // earlier nodes are already in the stream, so the caller has to act on the error status.
    if (levels.size() >= size_t(kObjectTreeDepthLimit)) {
      // Deeper than every walk of the map goes: such a tree is refused rather than written in part.
      EventLog(__FILE__, __LINE__, u"Library object tree too deep", nullptr, nullptr, nullptr);
      DisplayCADText(kTreeTooDeepText);
      return stream->Status = STREAM_Error;
    }
    WriteObjectMapNode(stream, child);
    levels.push_back({childrenOf(child), 0});
  }
  return stream->Status;
}

// Writes just this node, for callers that go through the map themselves. Unlike the tree writer,
// it needs an entry that is not null.
int32_t WriteFlatObjectMapEntryToStream(WriteStreamDetails *stream, const ObjectMapEntry *entry) {
  if (entry->General.Deleted) return stream->Status;
  return WriteObjectMapNode(stream, entry);
}

// Fills the fields of one node only. FirstChild and NextSibling are not set here, so the tree has
// to be linked up from the IDs afterwards.
int32_t ReadObjectMapEntryFromStream(ReadStreamDetails *stream, const char16_t *key, ObjectMapEntry *entry) {
  const int64_t version = Version(stream);
  // Before 302 the stamp was stored as separate longs, among them a use count under the caller's
  // key. That count is read as a long and then cut to the 16 bits of the member.
  if (version >= kObjectMapStampFrom) {
    ReadRowStampFromStream(stream, u"General", &entry->General);
  } else {
    int32_t uses = 0;
    ReadLongFromStream(stream, u"ID", &entry->General.ID);
    ReadLongFromStream(stream, key, &uses);
    entry->General.UseCounter = int16_t(uses);
    ReadLongFromStream(stream, u"UserID", &entry->General.UserID);
    ReadLongFromStream(stream, u"DateStamp", &entry->General.DateStamp);
    ReadLongFromStream(stream, u"TimeStamp", &entry->General.TimeStamp);
  }
  ReadLongFromStream(stream, u"Direction", &entry->Direction);
  ReadLongFromStream(stream, u"DistanceX", &entry->DistanceX);
  // In data older than 601, a node with direction -1 and a stored distance of 1200 gets -1200. The
  // direction has to be known first, and the sign is turned in 64 bits so that the lowest 32-bit
  // number does not overflow.
  if (version < kObjectMapDistanceSignFrom && entry->Direction == -1)
    entry->DistanceX = int32_t(-int64_t(entry->DistanceX));
  ReadLongFromStream(stream, u"DistanceY", &entry->DistanceY);
  ReadLongFromStream(stream, u"DistanceZ", &entry->DistanceZ);
  ReadLongFromStream(stream, u"MyFeatureID", &entry->MyFeatureID);
  ReadLongFromStream(stream, u"FromFeatureID", &entry->FromFeatureID);
  ReadLongFromStream(stream, u"FromOMID", &entry->FromOMID);
  ReadLongFromStream(stream, u"LinkedToOMID", &entry->LinkedToOMID);
  ReadShortMember(stream, u"AngleLimited", &entry->AngleLimited);
  ReadLongFromStream(stream, u"Vertical", &entry->Vertical);
  ReadLongFromStream(stream, u"Horizontal", &entry->Horizontal);
  ReadLongFromStream(stream, u"Twist", &entry->Twist);
  ReadShortMember(stream, u"DrivenCounter", &entry->DrivenCounter);
  ReadLongFromStream(stream, u"ParentOMID", &entry->ParentOMID);
  ReadLongFromStream(stream, u"ObjectOrder", &entry->ObjectOrder);
  ReadLongFromStream(stream, u"ObjectID", &entry->ObjectID);
  ReadShortMember(stream, u"ObjectStatus", &entry->ObjectStatus);
  ReadShortMember(stream, u"ObjectStructID", &entry->ObjectStructID);
  // The list is present in this one version and stands at the end of the node. Passing over it
  // leaves the stream at the start of the next row.
  if (version == kPropertyListVersion) SkipPropertyList(stream, key);
  // A unit with no horizontal limit gets 180000 and is marked as limited, whatever AngleLimited
  // held before. The rule needs ObjectStructID, which is the last of the fields, so it cannot
  // stand beside the read of Horizontal. Nodes from data older than 420 keep their 0.
  if (Ok(stream->Status) && version >= kUnitHorizontalRuleFrom && entry->ObjectStructID == kUnitStructID &&
      entry->Horizontal == 0) {
    entry->Horizontal = kUnitHorizontal;
    entry->AngleLimited = 1;
  }
  return stream->Status;
}
