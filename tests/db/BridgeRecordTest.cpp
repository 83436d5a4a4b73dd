// The stored airport-stand records: the fixed bytes of legs, limits, an empty library body and an empty
// stand (against the values worked out here), a library and a stand round-tripped in the binary,
// host-filer and JSON forms (the JSON read back by Python's json), the leg positions recalculated after
// reading, older library data, damaged data, boarding-bridge library files, export data and drawing
// models with stands.
#include "tests/db/ParkingRecordFixture.h"

#include "clay/CLAY_autoload.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadBridges.h"
#include "dwg/DWG_DWGENTS.h"
#include "pbb/PBB_KINEMATICS.h"
#include "pbb/PBB_MEMORY.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A 32-bit long in this unit ends at about 2147 m. That suits bridge parts, while stand
// coordinates, 3.5e9 in the sample, are held as doubles.
constexpr int32_t kM = 1000000;  // micrometres
constexpr int32_t kDeg = 1000;   // thousandths of a degree

std::u16string Str(const sChar *s) { return sCharPtr(s); }

// Builds expected bytes by hand, independently of the writer: each value becomes four bytes,
// lowest first, and a negative one keeps its two's complement, so -7 gives F9 FF FF FF.
Bytes Words(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words) {
    const Bytes le = LE(uint32_t(w), 4);
    b.insert(b.end(), le.begin(), le.end());
  }
  return b;
}
// The caller keeps n within the size of b, because neither this helper nor the next one checks it.
Bytes Head(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }
Bytes Tail(const Bytes &b, size_t n) { return Bytes(b.end() - std::ptrdiff_t(n), b.end()); }

// Counts from 0 and returns null when the list is shorter. The cast is unchecked, so the caller
// must know which kind of record stands at that place.
template <typename T>
T *Nth(const LinkedList &list, int n) {
  void *e = list.Head;
  while (e && n-- > 0) e = RecordHeader(e)->Next;
  return static_cast<T *>(e);
}
// Allocates a record of the given kind and hands it to the list. The id and T must belong
// together, as the size comes from T and the kind from id.
template <typename T>
T *Make(int16_t id, LinkedList *list) {
  auto *r = static_cast<T *>(ALLOCATE_RECORD(id, int32_t(sizeof(T))));
  AddToLList(r, list);
  return r;
}

// Gives the six bounds different values around base, so that two swapped ones show. For base 100
// the minima are 97, 98 and 99 and the maxima 101, 102 and 103. The bits of defined say which of
// the three levels count: 0x5 means the first and the third.
void SetLimits(BridgeLegLimits *l, int32_t defined, int32_t base) {
  *l = BridgeLegLimits{defined, base - 3, base - 2, base - 1, base + 1, base + 2, base + 3};
}

// The legs of a double-headed bridge: a common leg with a service platform that forks (0x208), then
// two heads ending in a cab buffer, the second with two sections.
void AddDoubleHeadedLegs(BoardingBridgeDefinition *d) {
  BoardingBridgeLeg *common = NewBoardingBridgeLeg(d);
  common->Flags = LEG_Fork | LEG_ServicePlatform;
  common->ParkedLength = 12 * kM;
  common->TunnelHeight = 3 * kM;
  // In memory a section is length, width, height. The stored order is another one, which the
  // fixed-form test pins down.
  common->Sections[0] = BridgeLegSection{12 * kM, 2 * kM, 3 * kM};
  common->ServicePlatformWidth = 1500000;
  common->ServiceStairNumberOfSteps = 9;
  SetLimits(&common->HorizontalAngleLimits, 0x1, 0);
  SetLimits(&common->DoubleHeadedGapLimits, 0x5, 4 * kM);
  for (int head = 0; head < 2; ++head) {
    BoardingBridgeLeg *leg = NewBoardingBridgeLeg(d);
    leg->Flags = LEG_CabBuffer;
    leg->ParkedLength = (15 + head) * kM;
    // The heads swing 30 degrees to either side of the common leg.
    leg->ParkedHorizontalAngle = (head ? -30 : 30) * kDeg;
    leg->ParkedVerticalAngle = -2 * kDeg;
    // The first head counts one section and the second two. Both entries are filled for both
    // heads, but the count decides how many are stored.
    leg->TunnelBoxSections = 1 + head;
    leg->Sections[0] = BridgeLegSection{8 * kM, 2 * kM, 3 * kM};
    leg->Sections[1] = BridgeLegSection{7 * kM, 1800000, 2800000};
    leg->SupportAngle = -45 * kDeg;
    SetLimits(&leg->LengthLimits, 0x7, 20 * kM);
    SetLimits(&leg->HorizontalAngleLimits, 0x1, 0);
    // This must follow SetLimits, which has just set the physical range to -3 and 1 thousandths of
    // a degree, next to no swing at all. The bounds are widened to a half turn either way.
    leg->HorizontalAngleLimits.MinPhysical = -180 * kDeg;
    leg->HorizontalAngleLimits.MaxPhysical = 180 * kDeg;
    CopyTosChar(SCHAR_TAG, &leg->BufferName, head ? u"Cab & hood" : u"Cab");
    leg->BufferParkedLength = 3 * kM;
    leg->BufferParkedHorizontalAngle = 20 * kDeg;
    SetLimits(&leg->BufferHorizontalAngleLimits, 0x3, 10 * kDeg);
  }
}

// Keeps track of the stands a test makes and drops them in a set order at the end, so test bodies
// can return early. The helpers build a sample library and a sample stand and turn either into a
// field tape or bytes for comparison.
class BridgeRecordTest : public RecordFilesTest {
 protected:
  // Stands go first, while the drawings they were created for still exist, then the drawings, then
  // the library files. The base class comes last because the loop still needs block_.
  void TearDown() override {
    for (AirportStand *&s : stands_) DropAirportStand(&s);
    DropDrawings();
    // The head is read afresh each time because dropping a file takes it off this list; the loop
    // ends when none is left.
    while (auto *f = static_cast<BoardingBridgeLibraryFile *>(block_->BoardingBridgeLibraryFiles.Head))
      DropBoardingBridgeLibraryFile(&f);
    RecordFilesTest::TearDown();
  }

  AirportStand *NewStand(void *drawingKey = nullptr) {
    AirportStand *stand = nullptr;
    // EXPECT and not ASSERT, since a function that returns a value cannot use the asserting form.
    // Without a key of its own the stand goes to the fixture's drawing.
    EXPECT_EQ(CreateAirportStand(0, drawingKey ? drawingKey : drawing_->DwgDatabase, &stand), 1);
    stands_.push_back(stand);
    return stand;
  }
  // Every stand of s taken into the fixture's list, which drops them.
  std::vector<AirportStand *> AdoptStands(DrawingSettings *s) {
    std::vector<AirportStand *> found;
    // The entity list mixes kinds of record, so the kind is checked before the cast.
    for (void *e = s->EntityList.Head; e; e = RecordHeader(e)->Next)
      if (RecordHeader(e)->StructID == STRUCTID_AirportStand) found.push_back(static_cast<AirportStand *>(e));
    // A stand already in the list is not added again, as TearDown would then drop it twice. The
    // returned vector still names it.
    for (AirportStand *st : found)
      if (std::find(stands_.begin(), stands_.end(), st) == stands_.end()) stands_.push_back(st);
    return found;
  }

  // A library of its own: two groups, a double-headed definition in the first, a one-leg definition at
  // the top, a user with a password besides the default users.
  BoardingBridgeLibraryFile *SampleLibrary() {
    BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"Gates & piers");
    CopyTosChar(SCHAR_TAG, &file->Head.WebSite, u"https://example.org/pbb");
    CopyTosChar(SCHAR_TAG, &file->Version, u"2.1");
    file->LibraryType = 4;
    // Tests pick records by position: 0 is this group, 1 the twin definition, 2 the second group
    // and 3 the single-leg definition. Another order here would break their indexes.
    BoardingBridgeLibraryGroup *g = NewBoardingBridgeLibraryGroup(file, nullptr, u"Apron A");
    g->IsNotes = 1;
    CopyTosChar(SCHAR_TAG, &g->Head.Description, u"North");
    BoardingBridgeDefinition *twin = NewBoardingBridgeDefinition(file, g, nullptr, nullptr);
    CopyTosChar(SCHAR_TAG, &twin->Head.Name, u"Twin head");
    // The parent is stored as an ID. The round-trip test expects the reader to turn it back into a
    // pointer to the group.
    twin->Head.ParentID = g->Head.ID;
    twin->HorizontalSpeed = 500000;
    twin->CabRotationRate = 3 * kDeg;
    AddDoubleHeadedLegs(twin);
    NewBoardingBridgeLibraryGroup(file, nullptr, u"Apron B");
    BoardingBridgeDefinition *single = NewBoardingBridgeDefinition(file, nullptr, nullptr, nullptr);
    CopyTosChar(SCHAR_TAG, &single->Head.Name, u"Single");
    BoardingBridgeLeg *leg = NewBoardingBridgeLeg(single);
    leg->ParkedLength = 20 * kM;
    // A new leg starts with one section, so 0 has to be set to cover a leg that stores no section
    // data.
    leg->TunnelBoxSections = 0;
    auto *user = static_cast<User *>(ALLOCATE_RECORD(STRUCTID_User, int32_t(sizeof(User))));
    user->General.ID = 9;
    CopyTosChar(SCHAR_TAG, &user->General.Name, u"Planner");
    CopyTosChar(SCHAR_TAG, &user->Password, u"s3cret");
    user->AccessLevel = 3;
    AddToLList(user, &file->Users);
    // Kept in step with the user's ID above. Writing the library must carry this number over to
    // HighestUserIDSaved.
    file->HighestUserIDMet = 9;
    return file;
  }

  // A stand far from the origin: two services, two centre lines with stop points, an aircraft with two
  // outlines (one without vertices) and three doors served by two double-headed bridges; docked.
  AirportStand *SampleStand(void *drawingKey = nullptr) {
    AirportStand *stand = NewStand(drawingKey);
    // 3.5e9 is beyond the largest 32-bit integer, 2147483647, so a coordinate squeezed into a long
    // anywhere on the way would be caught.
    const double x = 3.5e9, y = -1.25e9;  // 3.5 km east, 1.25 km south
    stand->Location = sPoint{x, y, 12.5};
    CopyTosChar(SCHAR_TAG, &stand->Terminal, u"T2");
    CopyTosChar(SCHAR_TAG, &stand->GateNumber, u"42B");
    CopyTosChar(SCHAR_TAG, &stand->CAADesignation, u"Code E");
    CopyTosChar(SCHAR_TAG, &stand->ApronText, u"Stand \u00e9 42");
    stand->ApronLevel = -250000;
    stand->Offset = sPoint{1.5, -2.25, 0};
    stand->Angle = 2.75;
    stand->Flags = 0x5;
    for (int n = 0; n < 2; ++n) {
      auto *s = Make<AirportStandService>(STRUCTID_AirportStandService, &stand->Services);
      // The ID is worked out from the list the item belongs to, so it is unique within that list
      // and not across the stand.
      SetNextStandItemUniqueID(s, &stand->Services);
      CopyTosChar(SCHAR_TAG, &s->Head.Name, n ? u"Fuel" : u"Power");
      s->Head.Location = sPoint{x + 1e7 * n, y - 3e6, 0};
      s->ServiceType = 3 + n;
      s->MinDistance = kM;
      s->MaxDistance = 25 * kM;
      s->Mode = n;
    }
    for (int n = 0; n < 2; ++n) {
      auto *line = Make<AirportStandCentreLine>(STRUCTID_AirportStandCentreLine, &stand->CentreLines);
      SetNextStandItemUniqueID(line, &stand->CentreLines);
      line->Head.Location = sPoint{x + 2e7, y - 3e7 - 1e7 * n, 0};
      // The second line carries the not-drawn flag, so both states pass through every stored form.
      line->Head.DrawFlags = uint16_t(n ? kStandItemNotDrawn : 0);
      line->Angle = 1.9 - 0.3 * n;
      line->Length = 5e7;
      // The first line gets one stop point and the second gets two, at 7e6 and 12e6.
      for (int k = 0; k <= n; ++k) {
        auto *stop = Make<AirportStandStopPoint>(STRUCTID_AirportStandStopPoint, &line->StopPoints);
        SetNextStandItemUniqueID(stop, &line->StopPoints);
        stop->Offset = 7e6 + 5e6 * k;
        CopyTosChar(SCHAR_TAG, &stop->Head.Notes, u"A380 line");
      }
    }
    // Doors name their bridge by this ID and not by a pointer, so the IDs are kept for the
    // assignments below.
    uint16_t bridgeIDs[2] = {};
    for (int n = 0; n < 2; ++n) {
      BoardingBridgeDefinition def{};
      // The definition lives on the stack and was not made by ALLOCATE_RECORD, so its kind is
      // filled in by hand.
      def.Header.StructID = STRUCTID_BoardingBridgeDefinition;
      CopyTosChar(SCHAR_TAG, &def.Head.Name, n ? u"Right" : u"Left");
      AddDoubleHeadedLegs(&def);
      AirportStandBoardingBridge shape{};
      shape.CillAngle = -0.4 + n;
      shape.CillHeight = 4.5e6;
      const sPoint base{x - 1e7 + 3e7 * n, y, 0};
      AirportStandBoardingBridge *b = AddBoardingBridgeToStand(stand, &shape, &def, &base);
      // The legs of the local definition can go at once, because the bridge on the stand has a
      // Definition with legs of its own.
      DropBoardingBridgeDefinitionData(&def);
      bridgeIDs[n] = b->Head.UniqueID;
    }
    auto *stop = static_cast<AirportStandStopPoint *>(
        static_cast<AirportStandCentreLine *>(stand->CentreLines.Head)->StopPoints.Head);
    auto *aircraft = Make<AirportStandAircraft>(STRUCTID_AirportStandAircraft, &stop->Aircraft);
    CopyTosChar(SCHAR_TAG, &aircraft->Name, u"Wide body");
    CopyTosChar(SCHAR_TAG, &aircraft->Source, u"Library");
    aircraft->NoseWheelOffsetFromStopPoint = 1500000;
    const int32_t doors[][3] = {{4 * kM, 2 * kM, 5 * kDeg}, {20 * kM, 2 * kM, 0}, {30 * kM, -2 * kM, 0}};
    for (int32_t i = 0; i < 3; ++i) {
      auto *a = Make<AirportStandObjectAttrib>(STRUCTID_AirportStandObjectAttrib, &aircraft->Attributes);
      a->UniqueID = uint16_t(i + 1);
      a->DrawFlags = uint16_t(i);
      a->Data.X = doors[i][0];
      a->Data.Y = doors[i][1];
      a->Data.Angle = doors[i][2];
      CopyTosChar(SCHAR_TAG, &a->Data.Name, (u"Door L" + std::u16string(1, char16_t(u'1' + i))).c_str());
    }
    // Slots 0 and 2 are filled and slot 1 stays zero, so writing, reading and docking all have to
    // cope with a gap in the table.
    aircraft->Doors[0] = AircraftDoorAssignment{1, bridgeIDs[0], 0};
    aircraft->Doors[2] = AircraftDoorAssignment{2, bridgeIDs[1], 1};
    // The outline with four vertices comes first and the empty one second; the round-trip test
    // looks for the empty one at index 1.
    for (int32_t n : {4, 0}) {
      auto *o = static_cast<AirportStandAircraftOutline *>(
          ALLOCATE_RECORD(STRUCTID_AirportStandAircraftOutline, AircraftOutlineSize(n)));
      // The count must agree with the size just allocated, since the vertices lie in the same
      // memory block as the record.
      o->NumberOfVertexes = uint16_t(n);
      o->DataType = 1;
      o->Closed = 1;
      for (int32_t i = 0; i < n; ++i) OutlineVertices(o)[i] = AircraftOutlineVertex{0.5 + i, 3e7 + 1e6 * i};
      AddToLList(o, &aircraft->Outlines);
    }
    // Runs last because it needs the bridges, the aircraft and the door assignments. It fills in
    // the parked and docked leg positions, which are stored with the stand.
    EXPECT_EQ(RecalcAirportStand(stand), 1);
    return stand;
  }

  // Recording goes through the real writer and so has its side effect: the first write clears the
  // stand's change mark, which is itself a stored field. Tests that compare tapes therefore write
  // once beforehand.
  static FieldTape StandTape(AirportStand *s) {
    return Record([s](WriteStreamDetails *w) { WriteAirportStandToStream(w, u"AirportStand", s); });
  }
  static FieldTape LibraryTape(BoardingBridgeLibraryFile *f) {
    return Record([f](WriteStreamDetails *w) { WriteBoardingBridgeLibraryDetailsToStream(w, u"PBBFile", f); });
  }
  // Gives the binary form. Two stands with equal bytes are equal in every field that is stored.
  static Bytes StandBytes(AirportStand *s) {
    BinaryWriter w;
    EXPECT_EQ(WriteAirportStandToStream(&w.ws, u"AirportStand", s), 1);
    return w.Finish();
  }
  static Bytes LibraryBytes(BoardingBridgeLibraryFile *f) {
    BinaryWriter w;
    EXPECT_EQ(WriteBoardingBridgeLibraryDetailsToStream(&w.ws, u"PBBFile", f), 1);
    return w.Finish();
  }
  // The tape comes by reference, so that afterwards the caller can see in tape.next how far the
  // reader got and in tape.mismatch where it went wrong.
  static int32_t ReadStandTape(FieldTape &tape, AirportStand *s) {
    ReadStreamDetails r;
    tape.InstallReader(&r, 0);
    return ReadAirportStandFromStream(&r, u"AirportStand", s);
  }
  // The body from its "DataVersion" (set to version) on, as the container hands it over.
  static int32_t ReadLibraryTape(FieldTape &tape, BoardingBridgeLibraryFile *f, int32_t version) {
    // This alters the caller's tape. Tests that need the original again pass a copy.
    tape.At(u"DataVersion").Integer = version;
    ReadStreamDetails r;
    tape.InstallReader(&r, 0);
    return ReadBoardingBridgeLibraryDetailsFromStream(&r, u"PBBFile", 1, f);
  }

  // Every leg table of the stand (parked, then docked), in a fixed order.
  static std::vector<const BridgeLegPosition *> Tables(const AirportStand *s) {
    std::vector<const BridgeLegPosition *> all;
    for (auto *b = static_cast<AirportStandBoardingBridge *>(s->BoardingBridges.Head); b; b = NextRecord(b))
      all.push_back(b->ParkedLegPossitions);
    for (auto *l = static_cast<AirportStandCentreLine *>(s->CentreLines.Head); l; l = NextRecord(l))
      for (auto *p = static_cast<AirportStandStopPoint *>(l->StopPoints.Head); p; p = NextRecord(p))
        for (auto *a = static_cast<AirportStandAircraft *>(p->Aircraft.Head); a; a = NextRecord(a))
          for (const AircraftDockedBridge &d : a->DockedBridges)
            if (d.DockedDoors) all.push_back(d.DockedLegPossitions);
    return all;
  }

  // Owns every stand a test creates or reads. One that is left out would not be dropped by
  // TearDown.
  std::vector<AirportStand *> stands_;
};

// ---- Fixed forms ---------------------------------------------------------------------------------------

TEST_F(BridgeRecordTest, LimitsLegsAndEmptyRecordsHaveTheirFixedForm) {
  // Limits: one long without levels; all three levels maximum before minimum.
  BridgeLegLimits none{}, all{};
  SetLimits(&all, 0x7, 100);
  // With no level defined a single 0 is stored. For base 100 and all levels the stored order is 7,
  // then 101 and 97, 102 and 98, 103 and 99, one pair for each level.
  for (const auto &c : {std::pair<BridgeLegLimits *, Bytes>{&none, Words({0})},
                        {&all, Words({7, 101, 97, 102, 98, 103, 99})}}) {
    BinaryWriter w;
    ASSERT_EQ(WriteBoardingBridgeLimitsToStream(&w.ws, u"Limits", c.first), 1);
    EXPECT_EQ(w.Finish(), c.second);
  }

  // A leg with Flags 0 and one section: 29 longs, the section stored height, length, width.
  BoardingBridgeDefinition def{};
  def.Header.StructID = STRUCTID_BoardingBridgeDefinition;
  BoardingBridgeLeg *plain = NewBoardingBridgeLeg(&def);
  // Length 11, width 22 and height 33. Three different numbers make the changed order in the file
  // visible.
  plain->Sections[0] = BridgeLegSection{11, 22, 33};
  plain->SupportAngle = -7;
  BinaryWriter w;
  ASSERT_EQ(WriteBoardingBridgeLegToStream(&w.ws, u"Leg", plain), 1);
  // The 22 longs that follow the record kind. Those not set below stay 0, as in a new leg.
  std::vector<int32_t> longs(22, 0);
  longs[0] = 0;                         // Flags
  longs[6] = 1;                         // TunnelBoxSections
  longs[21] = -7;                       // SupportAngle
  // 1403 is the kind written in front of every leg.
  std::vector<int32_t> want = {1403};
  want.insert(want.end(), longs.begin(), longs.end());
  // The section comes as height 33, length 11, width 22. The three zeros after it are the leg's
  // three limits without levels. In all that makes 1 + 22 + 3 + 3 = 29 longs.
  for (int32_t v : {33, 11, 22, 0, 0, 0}) want.push_back(v);
  Bytes expected;
  for (int32_t v : want) expected = Concat({expected, LE(uint32_t(v), 4)});
  EXPECT_EQ(w.Finish(), expected);
  EXPECT_EQ(want.size(), 29u);

  // A leg with 0x248: platform after the 22 longs, then sections, three limits, gap limits, buffer.
  BoardingBridgeLeg *full = NewBoardingBridgeLeg(&def);
  // 0x248 is the fork and platform value 0x208 plus 0x40, and the extra bit brings in the buffer
  // fields.
  full->Flags = 0x248;
  full->TunnelBoxSections = 2;
  const FieldTape tape = Record([full](WriteStreamDetails *s) { WriteBoardingBridgeLegToStream(s, u"Leg", full); });
  std::vector<std::u16string> names;
  for (const TapeField &f : tape.fields) names.push_back(f.Name);
  // The full order is 23 fields up to SupportAngle, 8 for platform and stairs, 2 times 3 for the
  // sections, 4 limits including the gap, 6 for the buffer and its 3 limits, 50 in all. The reader
  // asks for the same names in this order, so moving a field in the writer alone breaks stored
  // data.
  const std::vector<std::u16string> expectedNames = {
      u"ObjectType", u"Flags", u"ParkedLength", u"ParkedHorizontalAngle", u"ParkedVerticalAngle", u"TunnelHeight",
      u"TunnelWidth", u"TunnelBoxSections", u"DropBetweenSections", u"RotundaDiamater", u"StartFixedWidth",
      u"StartFixedHeight", u"StartVerticalPivotOffset", u"EndFixedWidth", u"EndFixedHeight",
      u"EndVerticalPivotOffset", u"TyreDiameter", u"TyreWidth", u"AxleWidth", u"SupportOffset", u"SupportWidth",
      u"SupportLength", u"SupportAngle", u"ServicePlatformOffset", u"ServicePlatformWidth",
      u"ServicePlatformLength", u"ServicePlatformStep", u"ServiceStairsOffset", u"ServiceStairsWidth",
      u"ServiceStairsLength", u"ServiceStairNumberOfSteps", u"SectionHeight", u"SectionLength", u"SectionWidth",
      u"SectionHeight", u"SectionLength", u"SectionWidth", u"LimitDefined", u"LimitDefined", u"LimitDefined",
      u"LimitDefined", u"BufferName", u"BufferHeight", u"BufferWidth", u"BufferParkedLength",
      u"BufferParkedHorizontalAngle", u"BufferParkedVerticalAngle", u"LimitDefined", u"LimitDefined",
      u"LimitDefined"};
  EXPECT_EQ(names, expectedNames);
  // More sections than the table holds are written as the four it holds.
  full->TunnelBoxSections = 9;
  const FieldTape cut = Record([full](WriteStreamDetails *s) { WriteBoardingBridgeLegToStream(s, u"Leg", full); });
  // The count itself is written as 4 and not 9, so that it agrees with the sections that follow
  // it.
  EXPECT_EQ(cut.fields[cut.Find(u"TunnelBoxSections")].Integer, 4);
  // Both legs were made under def and are released together here.
  DropBoardingBridgeDefinitionData(&def);

  // An empty library body and a stand without items.
  BoardingBridgeLibraryFile *file = NewBoardingBridgeLibraryFile(nullptr, u"Empty");
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  // ReleaseUserList was given just the first user, so the list still holds pointers to freed
  // records until it is reset.
  file->Users = LinkedList{};
  const Bytes body = LibraryBytes(file);
  // The body opens with the data version, followed by 1400, the kind of the file record.
  EXPECT_EQ(Head(body, 8), Words({180147, 1400}));
  // A kind of 0 ends the list of records, and four fixed check numbers close the body. They let a
  // reader notice that it has lost its place.
  EXPECT_EQ(Tail(body, 20), Words({0, 98765, 43210, 12345, 67890}));
  const FieldTape bodyTape = LibraryTape(file);
  // The second ObjectType directly after LibraryType is the closing 0, so no record was written in
  // between.
  EXPECT_EQ(bodyTape.Find(u"ObjectType", 1), bodyTape.Find(u"LibraryType") + 1);

  AirportStand *stand = NewStand();
  EXPECT_EQ(Tail(StandBytes(stand), 20), Words({0, 11235, 81321, 3455, 89144}));
  const FieldTape standTape = StandTape(stand);
  const size_t apron = standTape.Find(u"ApronText");
  EXPECT_EQ(standTape.Find(u"ObjectType", 0, apron), apron + 1);
  // After ApronText, at index apron, come the closing 0 and four check numbers: five more fields,
  // hence a size of apron + 6.
  EXPECT_EQ(standTape.fields.size(), apron + 6);
  EXPECT_EQ(standTape.fields.back().Name, u"Check[3]");
}

// ---- Round trips -----------------------------------------------------------------------------------------

TEST_F(BridgeRecordTest, LibraryRoundTripsAndOlderDataReadByTheirRules) {
  BoardingBridgeLibraryFile *file = SampleLibrary();
  const Bytes bytes = LibraryBytes(file);
  // Set by the write just made, from HighestUserIDMet.
  EXPECT_EQ(file->HighestUserIDSaved, 9);
  const FieldTape original = LibraryTape(file);
  BoardingBridgeLibraryFile *binary = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  BinaryReader r(bytes, 0);
  ASSERT_EQ(ReadBoardingBridgeLibraryDetailsFromStream(&r.rs, u"PBBFile", 1, binary), 1) << Log();
  // Writing the copy again must give the same bytes, which also covers fields that no expectation
  // names.
  EXPECT_EQ(LibraryBytes(binary), bytes);
  ExpectSameFields(original, LibraryTape(binary), "binary");
  EXPECT_EQ(Str(binary->Head.Name), u"Gates & piers");
  EXPECT_EQ(Str(static_cast<User *>(binary->Users.Tail)->Password), u"s3cret") << "unscrambled after reading";
  // The text is scrambled for storage, and the library in memory must hold the plain form again
  // once it has been written.
  EXPECT_EQ(Str(static_cast<User *>(file->Users.Tail)->Password), u"s3cret");
  EXPECT_EQ(binary->FileLink, binary);
  EXPECT_EQ(binary->HighestUserIDSaved, 9);
  // The tree is rebuilt: the twin definition under its group.
  auto *group = Nth<BoardingBridgeLibraryGroup>(binary->Records, 0);
  auto *twin = Nth<BoardingBridgeDefinition>(binary->Records, 1);
  EXPECT_EQ(twin->Head.Parent, group);
  // One common leg and two heads.
  EXPECT_EQ(CountLListElements(&twin->Legs), 3);
  auto *head = Nth<BoardingBridgeLeg>(twin->Legs, 2);
  EXPECT_EQ(head->Sections[1].SectionWidth, 1800000) << "held length, width, height";
  EXPECT_EQ(head->LengthLimits.MinPhysical, 20 * kM - 3);
  EXPECT_EQ(Str(head->BufferName), u"Cab & hood");
  // The gap limits were defined with 0x5, so this checks that the third level lands in its own
  // fields although the second was left out.
  EXPECT_EQ(Nth<BoardingBridgeLeg>(twin->Legs, 0)->DoubleHeadedGapLimits.MaxPreferred, 4 * kM + 3);

  FieldTape tape = original;
  BoardingBridgeLibraryFile *filer = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  ASSERT_EQ(ReadLibraryTape(tape, filer, kCurrentDataVersion), 1) << tape.mismatch;
  ExpectSameFields(original, LibraryTape(filer), "host filer");

  // "Melbrin" in any case is the maker account.
  FieldTape maker = original;
  // The tape is edited at the user's name, so the reader meets the odd spelling just as it would
  // in a stored file.
  for (TapeField &f : maker.fields)
    if (f.Name == u"Name" && f.Text == u"Planner") f.Text = u"mElBrIn";
  BoardingBridgeLibraryFile *renamed = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  ASSERT_EQ(ReadLibraryTape(maker, renamed, kCurrentDataVersion), 1) << maker.mismatch;
  EXPECT_EQ(Str(static_cast<User *>(renamed->Users.Tail)->General.Name), u"KRVN");

  // Older bodies (without users, whose General block has rules of its own): the file record and groups
  // of 180132 lack the later texts, definitions of 150050 their GUID; both get new GUIDs.
  ReleaseUserList(static_cast<User *>(file->Users.Head));
  file->Users = LinkedList{};
  const FieldTape modern = LibraryTape(file);
  // One version from each side of 150051, where definitions begin to store their GUID: 180132 has
  // it and 150050 does not.
  for (int32_t v : {180132, 150050}) {
    FieldTape old = modern;
    auto erase = [&old](size_t from, size_t to) {
      old.fields.erase(old.fields.begin() + std::ptrdiff_t(from), old.fields.begin() + std::ptrdiff_t(to));
    };
    // Definitions, last first: Description, WebSite, PictureFilename and (older) GUID before "EditingUnits".
    std::vector<size_t> units;
    // Every place is collected before anything is erased.
    for (size_t at = old.Find(u"EditingUnits"); at < old.fields.size(); at = old.Find(u"EditingUnits", 0, at + 1))
      units.push_back(at);
    // Working from the last definition backwards keeps the earlier indexes valid. For 180132 the
    // three fields from -4 to -2 go and the GUID at -1 stays; for 150050 all four go.
    for (auto it = units.rbegin(); it != units.rend(); ++it) erase(*it - 4, *it - (v < 150051 ? 0 : 1));
    // Groups: ParentID, ID and Name only.
    for (int g = 0; g < 2; ++g) {
      // The erased span includes IsNotes itself, so in the second round the same search finds the
      // next group.
      const size_t at = old.Find(u"IsNotes");
      erase(at - 6, at + 1);
    }
    // The file record: no Source, Description, WebSite, PictureFilename or GUID.
    const size_t source = old.Find(u"Source");
    // Guards the fixed count of five: if a field joined the file record, the erasure would cut in
    // the wrong place.
    ASSERT_EQ(old.fields[source + 4].Name, u"GUID");
    erase(source, source + 5);
    AgeTapeOf(&old, v);
    BoardingBridgeLibraryFile *read = NewBoardingBridgeLibraryFile(nullptr, nullptr);
    ASSERT_EQ(ReadLibraryTape(old, read, v), 1) << v << " " << old.mismatch;
    // The reader took every field of the older layout, with nothing left over.
    EXPECT_EQ(old.next, old.fields.size()) << v;
    EXPECT_EQ(Str(read->Head.Source), u"") << v;
    EXPECT_EQ(Str(read->Head.WebSite), u"") << v;
    EXPECT_EQ(Str(read->Head.GUID).substr(0, 5), u"GUID-") << v;
    auto *g = Nth<BoardingBridgeLibraryGroup>(read->Records, 0);
    EXPECT_EQ(Str(g->Head.Name), u"Apron A") << v;
    EXPECT_EQ(g->IsNotes, 0) << v;
    EXPECT_EQ(Str(g->Head.GUID).substr(0, 5), u"GUID-") << v;
    auto *d = Nth<BoardingBridgeDefinition>(read->Records, 1);
    EXPECT_EQ(Str(d->Head.Name), u"Twin head") << v;
    // The GUID of the source library, which data of 180132 must hand over unchanged where the
    // older data makes the reader create a new one.
    const std::u16string stored = Str(Nth<BoardingBridgeDefinition>(file->Records, 1)->Head.GUID);
    if (v < 150051) EXPECT_EQ(Str(d->Head.GUID).substr(0, 5), u"GUID-") << v;
    else EXPECT_EQ(Str(d->Head.GUID), stored) << v;
    EXPECT_EQ(CountLListElements(&d->Legs), 3) << v;
  }
}

TEST_F(BridgeRecordTest, StandRoundTripsInEveryBackEndAndRecalculatesAlike) {
  AirportStand *stand = SampleStand();
  StandTape(stand);  // the first write clears the change mark, which is stored
  const FieldTape original = StandTape(stand);
  auto *aircraft = Nth<AirportStandAircraft>(
      Nth<AirportStandStopPoint>(static_cast<AirportStandCentreLine *>(stand->CentreLines.Head)->StopPoints, 0)
          ->Aircraft,
      0);
  int docked = 0;
  for (const AircraftDockedBridge &d : aircraft->DockedBridges) docked += d.DockedDoors != 0;
  // With nothing docked, the position checks below would cover the parked tables alone and still
  // pass.
  ASSERT_EQ(docked, 2) << "the sample docks both bridges";
  // These pointers stay usable because the sample stand is not dropped before TearDown.
  const std::vector<const BridgeLegPosition *> stored = Tables(stand);

  // Recalculating a stand read reproduces every stored leg position.
  auto expectSamePositions = [&stored](AirportStand *read, const std::string &what) {
    // The positions are worked out anew from the data just read, so a field lost in reading shows
    // up as a moved leg.
    ASSERT_EQ(RecalcAirportStand(read), 1);
    const std::vector<const BridgeLegPosition *> again = Tables(read);
    ASSERT_EQ(again.size(), stored.size()) << what;
    for (size_t t = 0; t < stored.size(); ++t)
      for (int32_t i = 0; i < kBridgeLegPositions && stored[t][i].Leg; ++i) {
        const BridgeLegPosition &a = stored[t][i], &b = again[t][i];
        // Leg pointers are checked for presence and not for equality, since every stand has leg
        // records of its own.
        ASSERT_NE(b.Leg, nullptr) << what << " table " << t << " entry " << i;
        // The tolerance grows with the value but does not fall below 1e-9: an angle of 0.5 may
        // differ by 1e-9, while a coordinate of 3.5e9 may differ by 3.5.
        for (const auto &[x, y] : {std::pair{a.Angle, b.Angle}, {a.HorizontalAngle, b.HorizontalAngle},
                                   {a.VerticalAngle, b.VerticalAngle}, {a.Length, b.Length},
                                   {a.PlanLength, b.PlanLength}, {a.RotundaHeight, b.RotundaHeight},
                                   {a.RotundaPoint.x, b.RotundaPoint.x}, {a.RotundaPoint.y, b.RotundaPoint.y}})
          EXPECT_NEAR(x, y, 1e-9 * std::max(1.0, std::fabs(x))) << what << " table " << t << " entry " << i;
        EXPECT_EQ(a.IsCabinBuffer, b.IsCabinBuffer);
      }
  };

  const Bytes bytes = StandBytes(stand);
  AirportStand *binary = NewStand();
  BinaryReader r(bytes, 0);
  ASSERT_EQ(ReadAirportStandFromStream(&r.rs, u"AirportStand", binary), 1) << Log();
  EXPECT_EQ(StandBytes(binary), bytes);
  ExpectSameFields(original, StandTape(binary), "binary");
  // The mark that a read is going on must be cleared by the end of it.
  EXPECT_EQ(binary->BeingRead, 0);
  auto *outline = Nth<AirportStandAircraftOutline>(
      Nth<AirportStandAircraft>(
          Nth<AirportStandStopPoint>(static_cast<AirportStandCentreLine *>(binary->CentreLines.Head)->StopPoints, 0)
              ->Aircraft,
          0)
          ->Outlines,
      1);
  EXPECT_EQ(outline->NumberOfVertexes, 0) << "an outline without vertices";
  auto *bridge = static_cast<AirportStandBoardingBridge *>(binary->BoardingBridges.Head);
  EXPECT_EQ(bridge->ParkedLegPossitions[0].Leg, bridge->Definition.Legs.Head) << "links rebuilt";
  expectSamePositions(binary, "binary");

  FieldTape tape = original;
  AirportStand *filer = NewStand();
  ASSERT_EQ(ReadStandTape(tape, filer), 1) << tape.mismatch;
  // Nothing may be left on the tape, or the reader stopped before the closing check numbers.
  EXPECT_EQ(tape.next, tape.fields.size());
  ExpectSameFields(original, StandTape(filer), "host filer");

  // The text is written and read with the same unit setting, and either one has to lead back to
  // the stored values.
  for (uint32_t units : {uint32_t(STREAMUNITS_MetricKmh), uint32_t(STREAMUNITS_ImperialMph)}) {
    JsonWriter jw(units);
    ASSERT_EQ(WriteAirportStandToStream(&jw.ws, u"AirportStand", stand), 1);
    const std::string text = jw.Text();
    AirportStand *json = NewStand();
    JsonReader jr(text, 0, units);
    ASSERT_EQ(ReadAirportStandFromStream(&jr.rs, u"AirportStand", json), 1) << units << Log();
    ExpectSameFields(original, StandTape(json), "JSON " + std::to_string(units));
    JsonWriter jw2(units);
    WriteAirportStandToStream(&jw2.ws, u"AirportStand", json);
    // A second write gives the identical text, so converting units there and back does not let the
    // numbers drift.
    EXPECT_EQ(jw2.Text(), text) << units;
    expectSamePositions(json, "JSON");
    // A separate JSON parser reads the text, which shows that it is well formed by more than our
    // own reader's rules.
    EXPECT_EQ(PythonJsonMembers(text, "stand",
                                "d['Check[3]'], d['Terminal'], len(d['Definition']), d['Definition'][1]['Name']"),
              "89144 T2 2 Right\n")
        << units;
  }
}

// ---- Damaged data -----------------------------------------------------------------------------------------

TEST_F(BridgeRecordTest, DamagedRecordsFailCleanly) {
  AirportStand *stand = SampleStand();
  const Bytes standBytes = StandBytes(stand);
  BoardingBridgeLibraryFile *file = SampleLibrary();
  const Bytes fileBytes = LibraryBytes(file);
  // The window sets how many bytes the reader is given at a time. The large default holds the
  // whole record, and the prefix checks use a tiny one.
  auto readStand = [this](const Bytes &b, size_t window = 1 << 20) {
    BinaryReader r(b, 0, window);
    return ReadAirportStandFromStream(&r.rs, u"AirportStand", NewStand());
  };
  // Each call reads into a library of its own, so leftovers of a failed read cannot affect the
  // next one.
  auto readFile = [](const Bytes &b, size_t window = 1 << 20) {
    BoardingBridgeLibraryFile *f = NewBoardingBridgeLibraryFile(nullptr, nullptr);
    BinaryReader r(b, 0, window);
    return ReadBoardingBridgeLibraryDetailsFromStream(&r.rs, u"PBBFile", 1, f);
  };

  // Check words ending 89145.
  Bytes badStand = standBytes;
  // The last four bytes are the final check number, raised by one from 89144.
  std::copy_n(LE(89145, 4).begin(), 4, badStand.end() - 4);
  EXPECT_EQ(readStand(badStand), -1);
  EXPECT_NE(Log().find("Data is truncated"), std::string::npos);
  EXPECT_NE(Log().find("Data is corrupt"), std::string::npos);

  // An unknown item keeps what was read before it; an unknown leg keeps the legs before it.
  FieldTape unknown = StandTape(stand);
  for (TapeField &f : unknown.fields)
    if (f.Name == u"ObjectType" && f.Integer == 1424) f.Integer = 1425;
  AirportStand *partial = NewStand();
  EXPECT_EQ(ReadStandTape(unknown, partial), -1);
  // Services and centre lines are stored ahead of the first 1424 record, so they survive, and no
  // bridge is made.
  EXPECT_EQ(CountLListElements(&partial->Services), 2);
  EXPECT_EQ(CountLListElements(&partial->CentreLines), 2);
  EXPECT_EQ(partial->BoardingBridges.Head, nullptr);
  FieldTape unknownLeg = LibraryTape(file);
  const size_t definition = unknownLeg.Find(u"EditingUnits");
  // Searching from the first EditingUnits passes over the kinds of earlier records. The second
  // kind after it is that of the second leg, which leaves one leg read.
  unknownLeg.At(u"ObjectType", 1, definition).Integer = 1404;
  BoardingBridgeLibraryFile *kept = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  EXPECT_EQ(ReadLibraryTape(unknownLeg, kept, kCurrentDataVersion), -1);
  EXPECT_EQ(CountLListElements(&Nth<BoardingBridgeDefinition>(kept->Records, 1)->Legs), 1);

  // Counts outside their tables.
  for (const auto &c : {std::pair<const char16_t *, int64_t>{u"NumberOfLegs", 17}, {u"NumberOfVertexes", 0xFFFF},
                        {u"TunnelBoxSections", 5}, {u"NumberOfLegs", 0xFFFF}, {u"TunnelBoxSections", -1}}) {
    // A new tape each time, so that a single count is wrong. For sections, 5 is one more than the
    // table of four holds, and -1 tests a negative count.
    FieldTape bad = StandTape(stand);
    bad.At(c.first).Integer = c.second;
    EXPECT_EQ(ReadStandTape(bad, NewStand()), -1) << std::string(c.first, c.first + 3) << c.second;
  }

  // A newer body: text 10242 and -16, nothing read.
  DBHostText::Lines().clear();
  FieldTape newer = LibraryTape(file);
  BoardingBridgeLibraryFile *refused = NewBoardingBridgeLibraryFile(nullptr, nullptr);
  // One above 180147, the version written now.
  EXPECT_EQ(ReadLibraryTape(newer, refused, 180148), -16);
  EXPECT_EQ(refused->Records.Head, nullptr);
  ASSERT_EQ(DBHostText::Lines().size(), 1u);
  EXPECT_NE(DBHostText::Lines()[0].find(u"newer"), std::u16string::npos);

  // Items before their parents are read into scratch records and freed, keeping the stream in step:
  // a stop point before any centre line, then an aircraft before any stop point, then its outlines and
  // attributes before any aircraft.
  FieldTape stray = StandTape(stand);
  // The tape is not restored between rounds: each one removes a further parent, the first centre
  // line, then the first stop point, then the aircraft.
  for (int32_t parent : {1421, 1422, 1430}) {
    size_t at = 0;
    while (stray.fields[at].Name != u"ObjectType" || stray.fields[at].Integer != parent) ++at;
    // A record runs up to the next ObjectType, so the range erased is the parent alone and its
    // children stay behind.
    size_t end = at + 1;
    while (stray.fields[end].Name != u"ObjectType") ++end;
    stray.fields.erase(stray.fields.begin() + std::ptrdiff_t(at), stray.fields.begin() + std::ptrdiff_t(end));
    AirportStand *orphan = NewStand();
    ASSERT_EQ(ReadStandTape(stray, orphan), 1) << parent << " " << stray.mismatch;
    // The bridges come after the orphaned items, so finding both proves that the reader stayed in
    // step.
    EXPECT_EQ(CountLListElements(&orphan->BoardingBridges), 2) << parent;
  }

  // Every prefix of a written record fails, in small windows, without leaking what it made.
  for (size_t n = 0; n < standBytes.size(); n += 1 + n / 512)
    EXPECT_EQ(readStand(Head(standBytes, n), 7), -1) << n;
  // The library is cut at every single byte, while the longer stand is cut at growing steps. A
  // window of 7 is no multiple of 4, so numbers fall across the edge between two windows.
  for (size_t n = 0; n < fileBytes.size(); ++n) EXPECT_EQ(readFile(Head(fileBytes, n), 7), -1) << n;
}

// ---- Files ------------------------------------------------------------------------------------------------

TEST_F(BridgeRecordTest, LibraryFilesWriteReadAndOpenAsDefaultsAndAutoloads) {
  BoardingBridgeLibraryFile *file = SampleLibrary();
  // Taken before the file is written, as the reference for both the block in the container and the
  // library read back.
  const Bytes body = LibraryBytes(file);
  const std::u16string path = File("gates.osb");
  ASSERT_EQ(WriteOutBoardingBridgeLibrary(file, path.c_str()), 1);
  std::vector<ContainerBlock> blocks;
  uint8_t header[kContainerHeaderBytes] = {};
  ASSERT_EQ(ReadContainerFile(path.c_str(), CONTAINER_BOARDING_BRIDGE_LIBRARY, header, &blocks), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(header)),
            "Korvenet Pelorin Boarding Bridge Library File.\n Korvenet, Inc.");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Type, 1400);
  // The file's one block holds exactly the bytes of the stream form, with nothing added around
  // them.
  EXPECT_TRUE(blocks[0].Bytes == body);

  DBHostText::Lines().clear();
  BoardingBridgeLibraryFile *read = nullptr;
  ASSERT_EQ(ReadInBoardingBridgeLibrary(path.c_str(), 1, nullptr, &read), 1) << Log();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(LibraryBytes(read), body);
  EXPECT_EQ(Str(read->FilePath), path);
  ASSERT_EQ(DBHostText::Lines().size(), 1u);
  EXPECT_EQ(DBHostText::Lines()[0], u"Boarding Bridge library 'Gates & piers' opened");
  // A file of another kind, and none at all.
  ASSERT_EQ(WriteOutParkingStandard(SampleFile(), File("lots.oss").c_str(), 0), 1);
  BoardingBridgeLibraryFile *wrong = nullptr;
  // A readable file of another kind gives -1 and leaves the pointer null, while a path with no
  // file gives -14, so a caller can tell the two apart.
  EXPECT_EQ(ReadInBoardingBridgeLibrary(File("lots.oss").c_str(), 1, nullptr, &wrong), -1);
  EXPECT_EQ(wrong, nullptr);
  EXPECT_EQ(ReadInBoardingBridgeLibrary(File("missing.osb").c_str(), 1, nullptr, &wrong), -14);

  // The default definition of the INI settings comes from the file.
  const int32_t id = Nth<BoardingBridgeDefinition>(file->Records, 3)->Head.ID;
  // With every open library closed, the default can only be found by opening the file named in the
  // settings.
  while (auto *f = static_cast<BoardingBridgeLibraryFile *>(block_->BoardingBridgeLibraryFiles.Head))
    DropBoardingBridgeLibraryFile(&f);
  // The copy function writes no terminator, so the path ends properly only if the rest of the
  // setting is already zero.
  path.copy(block_->CurrentSettings.DefaultBoardingBridgeLibraryFile, path.size());
  block_->CurrentSettings.DefaultBoardingBridgeDefintionID = id;
  BoardingBridgeDefinition *found = GetDefaultBoardingBridgeDefinition();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Str(found->Head.Name), u"Single");
  EXPECT_EQ(Str(found->Head.File->FilePath), path);

  // LoadLibraryFile opens it (type 3), named; kept or closed again.
  while (auto *f = static_cast<BoardingBridgeLibraryFile *>(block_->BoardingBridgeLibraryFiles.Head))
    DropBoardingBridgeLibraryFile(&f);
  // The first round closes the library again. The next two keep it, and the count stays at 1 after
  // the third, so opening the same path twice does not add a second library.
  for (int32_t closeAfter : {1, 0, 0}) {
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int32_t failed = 1;
    sChar *name = nullptr;
    ASSERT_EQ(LoadLibraryFile(3, closeAfter, path.c_str(), &failed, &name), 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Str(name), u"Gates & piers");
    // The name is handed to the caller, who has to release it.
    DropsChar(&name);
    EXPECT_EQ(CountLListElements(&block_->BoardingBridgeLibraryFiles), closeAfter ? 0 : 1) << closeAfter;
  }
}

TEST_F(BridgeRecordTest, RecordsMadeAfterAReadTakeIDsNoStoredRecordHolds) {
  // A library whose records were deleted keeps gaps in its IDs: the last definition stored with ID 7
  // after records 2 to 4 (the reader's own count reaches 5), and with the largest ID there is.
  for (const int32_t stored : {7, std::numeric_limits<int32_t>::max()}) {
    SCOPED_TRACE(stored);
    BoardingBridgeLibraryFile *file = SampleLibrary();
    // Index 3 is the last record, so the reader meets this ID after all the smaller ones.
    Nth<BoardingBridgeDefinition>(file->Records, 3)->Head.ID = stored;
    const std::u16string path = File("ids.osb");
    ASSERT_EQ(WriteOutBoardingBridgeLibrary(file, path.c_str()), 1);
    BoardingBridgeLibraryFile *read = nullptr;
    ASSERT_EQ(ReadInBoardingBridgeLibrary(path.c_str(), 1, nullptr, &read), 1) << Log();
    ASSERT_NE(read, nullptr);
    // Starts with the library's own ID, since new records may not take that one either.
    std::set<int32_t> held{read->Head.ID};
    for (void *r = read->Records.Head; r; r = RecordHeader(r)->Next)
      held.insert(static_cast<BoardingBridgeLibraryGroup *>(r)->Head.ID);  // every record opens with the same head
    for (int i = 0; i < 3; ++i) {
      BoardingBridgeLibraryGroup *group = NewBoardingBridgeLibraryGroup(read, nullptr, u"New");
      ASSERT_NE(group, nullptr);
      // After the largest 32-bit ID, counting up by one would overflow, so this guards against a
      // negative or zero ID.
      EXPECT_GT(group->Head.ID, 0);
      // The insert reports false if the ID is present already. As each new ID joins the set, the
      // three new groups are also checked against each other.
      EXPECT_TRUE(held.insert(group->Head.ID).second) << "ID " << group->Head.ID << " is held already";
    }
  }
}

TEST_F(BridgeRecordTest, ExportDataAndDrawingModelsCarryStands) {
  AirportStand *stand = SampleStand();
  // The first write clears the stored change mark, so the tape recorded next is the one to compare
  // with.
  StandTape(stand);
  const FieldTape original = StandTape(stand);
  CloseLibraryDatabase(nullptr, &drawing_->VehiclePool);
  // 0 selects the binary export and a unit setting the JSON one.
  for (uint32_t json : {0u, uint32_t(STREAMUNITS_MetricKmh)}) {
    const std::u16string path = File(json ? "stands.json" : "stands.osx");
    ASSERT_EQ(WriteOutExportedData(drawing_, path.c_str(), 0, 0, json), 1) << json << Log();
    DrawingSettings *fresh = Settings();
    // The last argument is the switch for stands: it is 1 here and 0 in the second read, with
    // everything else the same.
    ASSERT_EQ(ReadInExportedData(fresh, path.c_str(), nullptr, 0, 0, 1, 0, 1, 1, 1, 1), 1) << json << Log();
    // Taking the stands over also puts them under TearDown, which drops them before their
    // drawings.
    const std::vector<AirportStand *> read = AdoptStands(fresh);
    ASSERT_EQ(read.size(), 1u) << json;
    ExpectSameFields(original, StandTape(read[0]), json ? "export JSON" : "export binary");
    // Without the switch, stands are left out.
    DrawingSettings *without = Settings();
    ASSERT_EQ(ReadInExportedData(without, path.c_str(), nullptr, 0, 0, 1, 0, 1, 1, 1, 0), 1) << json;
    EXPECT_TRUE(AdoptStands(without).empty()) << json;
  }

  // A drawing model holding the stand in an airport-stand entity.
  DwgEntityDrawing *d = NewDrawing(true);
  // The stand is created for the new drawing and not for the fixture's own, so it belongs to the
  // model that is written.
  AirportStand *inModel = SampleStand(d);
  DwgExternalEntity *wrapper = NewDwgExternalEntity(&WorldViewPtr(d)->Entity, STRUCTID_DwgEntityOstraneAirportStand);
  wrapper->MelbrinCadEntity = inModel;
  StandTape(inModel);
  const FieldTape modelStand = StandTape(inModel);
  DwgExternalEntity *entity = nullptr;
  auto *read = ThroughDrawingModel<AirportStand>(d, wrapper, STRUCTID_DwgEntityOstraneAirportStand, &entity);
  ASSERT_NE(read, nullptr);
  ExpectSameFields(modelStand, StandTape(read), "drawing model");
  // The stand goes before the drawing that wraps it.
  entity->MelbrinCadEntity = nullptr;
  stands_.push_back(read);
}

}  // namespace
